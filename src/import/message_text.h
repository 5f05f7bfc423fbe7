#pragma once

#include <string>
#include <string_view>

namespace stormfit::import {

// A field of a record as a message shows it, so that a terminal can trust
// it: at most 60 characters, then "..."; bytes below 32, 127 and bytes that
// are not part of well-formed UTF-8 as \xNN (a NUL too, which never cuts
// the message short).
std::string shown_field(std::string_view text);

}  // namespace stormfit::import
