#include "import/amounts.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>

namespace stormfit::import {

double convert_units(double value, Units from, Units to) {
  if (from == to) return value;
  return from == Units::Millimetres ? value / kMillimetresPerInch : value * kMillimetresPerInch;
}

const char* units_name(Units units) { return units == Units::Millimetres ? "mm" : "in"; }

long long round_to_hundredths(double value) {
  constexpr long long kHeld = 100000000000000LL;
  if (!(std::fabs(value) < 1e12)) return value < 0 ? -kHeld : kHeld;
  // The exact decimal expansion rounded to nine places (glibc converts the
  // binary value exactly, rounding to nearest with ties to even).
  char text[64];
  std::snprintf(text, sizeof text, "%.9f", value);
  const char* p = text;
  const bool negative = *p == '-';
  if (negative) ++p;
  long long hundredths = 0;
  while (*p != '.') hundredths = hundredths * 10 + (*p++ - '0');
  ++p;
  hundredths = hundredths * 100 + (p[0] - '0') * 10 + (p[1] - '0');
  // Half up: the nine-place text is exact, so its third decimal decides.
  if (p[2] >= '5') ++hundredths;
  return negative ? -hundredths : hundredths;
}

std::optional<double> parse_amount(std::string_view text, bool decimal_comma) {
  std::string number(text);
  size_t i = 0;
  if (i < number.size() && (number[i] == '+' || number[i] == '-')) ++i;
  size_t digits = 0;
  while (i < number.size() && number[i] >= '0' && number[i] <= '9') ++i, ++digits;
  if (i < number.size() && (number[i] == '.' || (decimal_comma && number[i] == ','))) {
    number[i] = '.';
    ++i;
    while (i < number.size() && number[i] >= '0' && number[i] <= '9') ++i, ++digits;
  }
  if (digits == 0) return std::nullopt;
  if (i < number.size() && (number[i] == 'e' || number[i] == 'E')) {
    ++i;
    if (i < number.size() && (number[i] == '+' || number[i] == '-')) ++i;
    size_t exponent_digits = 0;
    while (i < number.size() && number[i] >= '0' && number[i] <= '9') ++i, ++exponent_digits;
    if (exponent_digits == 0) return std::nullopt;
  }
  if (i != number.size()) return std::nullopt;
  // from_chars takes no leading '+'.
  const size_t start = number[0] == '+' ? 1 : 0;
  double value = 0;
  const auto [end, error] = std::from_chars(number.data() + start, number.data() + number.size(), value);
  if (error != std::errc() || end != number.data() + number.size() || !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

}  // namespace stormfit::import
