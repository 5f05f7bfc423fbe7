#include "import/message_text.h"

#include "files/fields.h"

namespace stormfit::import {

// One rule for every tool's messages: the core's.
std::string shown_field(std::string_view text) { return files::shown_text(text); }

}  // namespace stormfit::import
