#pragma once

#include <optional>
#include <string_view>

namespace stormfit::import {

enum class Units { Millimetres, Inches };

inline constexpr double kMillimetresPerInch = 25.4;

// `value` given in `from`, expressed in `to` (in double: x / 25.4 or x * 25.4).
double convert_units(double value, Units from, Units to);
// "mm" or "in".
const char* units_name(Units units);

// Rounds an amount to hundredths of its unit, the way event files are
// filled: first to nine decimals (to nearest, ties to even on the exact
// binary value), which clears the last-bit noise that sums of spread
// amounts carry (0.015 + 0.015 + 0.015 is 0.045, not 0.04499...), then half
// up, away from zero, to two decimals. The result is in hundredths;
// magnitudes beyond 10^12 are held at +-10^14.
long long round_to_hundredths(double value);

// An amount field: an optional sign, digits with at most one point (or
// comma, when `decimal_comma`), and an optional exponent (E or e with an
// optional sign and digits). Nothing for any other text, or one whose value
// is not finite.
std::optional<double> parse_amount(std::string_view text, bool decimal_comma);

}  // namespace stormfit::import
