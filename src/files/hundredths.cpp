#include "files/hundredths.h"

#include <cmath>
#include <cstdio>

namespace stormfit::files {

namespace {

// The rule itself, on the exact decimal expansion of the value.
long long hundredths_from_digits(double value) {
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

}  // namespace

long long round_to_hundredths(double value) {
  if (value == 0.0) return 0;
  // Most amounts lie far from a half hundredth, and there the nearest whole
  // number of hundredths is the answer: below 10^6, 100 |x| in double is
  // within 7.5e-9 of the exact product and the nine-decimal step moves it by
  // at most 5e-8, so a fraction more than 1e-6 from one half decides alone.
  const double scaled = std::fabs(value) * 100.0;
  if (scaled < 1e8) {
    const double whole = std::floor(scaled);
    if (std::fabs(scaled - whole - 0.5) > 1e-6) {
      const long long magnitude = static_cast<long long>(whole) + (scaled - whole > 0.5 ? 1 : 0);
      return value < 0 ? -magnitude : magnitude;
    }
  }
  return hundredths_from_digits(value);
}

}  // namespace stormfit::files
