#pragma once

// Text helpers of the report's pages: HTML, JSON and numbers.

#include <string>
#include <string_view>

namespace stormfit::report {

// Text from an event file or a command line as a page shows it: valid UTF-8
// stays as it is; anything else is taken as Latin-1, byte by byte.
std::string to_utf8(std::string_view text);

// Appends `text` (made UTF-8) with & < > " escaped, for element content and
// attribute values alike.
void append_html(std::string& out, std::string_view text);

// Appends `text` (made UTF-8) as a JSON string. '<' and '>' are written as
// \u003c and \u003e, so the data can never end the script element it stands in.
void append_json_string(std::string& out, std::string_view text);

// Appends the shortest decimal that reads back as the same single-precision
// value ("0.44", "1e-17"); null for an infinity or a NaN, which JSON lacks.
void append_json_number(std::string& out, float value);

}  // namespace stormfit::report
