#pragma once

// Amounts rounded to the hundredths of their unit that event files hold.

namespace stormfit::files {

// Rounds an amount to hundredths of its unit, the way event files are
// filled: first to nine decimals (to nearest, ties to even on the exact
// binary value), which clears the last-bit noise that sums of spread
// amounts carry (0.015 + 0.015 + 0.015 is 0.045, not 0.04499...), then half
// up, away from zero, to two decimals. The result is in hundredths;
// magnitudes beyond 10^12 (and NaN) are held at +-10^14.
long long round_to_hundredths(double value);

}  // namespace stormfit::files
