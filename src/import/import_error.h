#pragma once

#include <stdexcept>

namespace stormfit::import {

// Bad input, with a message that names the file, the line, the column and
// the text, so the user can mend the record from it alone.
struct ImportError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

}  // namespace stormfit::import
