#pragma once

#include <optional>
#include <string_view>

#include "files/hundredths.h"

namespace stormfit::import {

enum class Units { Millimetres, Inches };

inline constexpr double kMillimetresPerInch = 25.4;

// `value` given in `from`, expressed in `to` (in double: x / 25.4 or x * 25.4).
double convert_units(double value, Units from, Units to);
// "mm" or "in".
const char* units_name(Units units);

// Amounts to the hundredths event files hold: the core's rule, which the
// Python package's grids use too.
using files::round_to_hundredths;

// An amount field: an optional sign, digits with at most one point (or
// comma, when `decimal_comma`), and an optional exponent (E or e with an
// optional sign and digits). Nothing for any other text, or one whose value
// is not finite.
std::optional<double> parse_amount(std::string_view text, bool decimal_comma);

}  // namespace stormfit::import
