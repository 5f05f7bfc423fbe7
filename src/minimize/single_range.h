#pragma once

// Whether a value fits single precision.

#include <cmath>

namespace stormfit::minimize {

// True when storing `x` in single precision gives a finite value (rounding
// to nearest: anything at or beyond FLT_MAX plus half an ulp overflows).
inline bool fits_single(double x) { return std::fabs(x) < 0x1.ffffffp127; }

}  // namespace stormfit::minimize
