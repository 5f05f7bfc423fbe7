#pragma once

// The fixed-width fields of the data files: reading values, writing integers, reals and texts.

#include <cstddef>
#include <string>
#include <string_view>

namespace stormfit::files {

// Writing fields, right-justified in `width` columns.

// Text shorter than the field is preceded by blanks; longer text is cut.
std::string format_text(std::string_view text, int width);
// Decimal digits with a '-' for negatives; asterisks when it does not fit.
std::string format_integer(long long value, int width);
// The real-field rule: the value's 17-significant-digit decimal form,
// rounded half up to at most seven significant digits and `decimals`
// places, no zero before the point, asterisks when it does not fit.
std::string format_real(float value, int width, int decimals);

// Reading fields.
//
// A field is given as the characters that stand in its columns of the
// record (already cut short by a comma or by the end of the line's data).
// Blanks and tabs inside a number field are ignored; a field of nothing
// else is empty and reads as zero. A character of code 26 in a number field
// is taken as the end of the file. Failures throw FileFailure (reading).

// Where a field stands, for the failure messages.
struct FieldPlace {
  std::string_view file_name;  // as the file was opened
  long record = 0;             // line number, from 1
  int first_column = 1;        // column of the field's first character
};

// An integer field: an optional sign and decimal digits, or an optional
// sign, a base from 2 to 36, '#' and digits in that base ("2#101", "16#7F").
// A sign alone reads as 0. Throws F6101 for invalid text, F6100 for a
// value outside the 32-bit signed range, F6501 for code 26.
int read_integer_field(std::string_view field, const FieldPlace& place);

// A real field with `decimals` implied decimals: an optional sign, digits
// with at most one point, and an optional exponent (E, e, D or d with an
// optional sign and digits, or a sign and digits right after the number:
// "1.5+2" is 150). Without a point the number is divided by 10^decimals,
// exponent or not. A sign alone or a point alone reads as zero ("-" as a
// negative zero). The decimal value is rounded to the nearest double, then
// to the nearest single. Throws F6103 for invalid text, F6104 for a value
// beyond single precision (F6102 when beyond double precision too), F6501
// for code 26.
float read_real_field(std::string_view field, int decimals, const FieldPlace& place);

// The failure-message tail naming a field: `record 17, columns 29-33: "1x.5 "`,
// the text as shown_text shows it.
std::string describe_field(std::string_view field, const FieldPlace& place);

// `text` without its leading and trailing blanks and tabs (a text field as shown).
std::string_view trim_blanks(std::string_view text);

// One value printed with a printf format for a double ("%.3g").
std::string printed(const char* format, double value);

// The most characters of a field a message shows.
inline constexpr size_t kShownCharacters = 60;

// Text from a file made safe for a terminal: its first 60 characters, then
// "..." when there are more; bytes below 32, 127 and bytes that are not
// part of well-formed UTF-8 as \xNN (lower-case hex); well-formed UTF-8 as
// it stands.
std::string shown_text(std::string_view text);

// A whole line of a message (file names and all) made safe for a terminal
// in the same way, but never cut short.
std::string shown_line(std::string_view text);

}  // namespace stormfit::files
