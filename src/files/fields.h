#pragma once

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

}  // namespace stormfit::files
