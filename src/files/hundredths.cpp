#include "files/hundredths.h"

#include <cmath>
#include <cstdio>

namespace stormfit::files {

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

}  // namespace stormfit::files
