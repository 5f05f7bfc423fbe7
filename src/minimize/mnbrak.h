#pragma once

// Bracketing a minimum of a function of one abscissa.

#include "minimize/function_ref.h"

namespace stormfit::minimize {

// A function of one single-precision abscissa returning a single-precision value.
using LineFunction = FunctionRef<float(float)>;
// Tells whether the function may be evaluated at an abscissa (its work
// values stay within single-precision range there).
using AbscissaCheck = FunctionRef<bool(float)>;

// |magnitude|, negated when sign_source is below zero (a zero of either
// sign gives the positive magnitude).
float sign_transfer(float magnitude, float sign_source);

// The most passes the bracketing walk makes before it gives the line up.
inline constexpr int kBracketPassLimit = 1000;

// Brackets a minimum of `func` from the two distinct abscissae point_a and
// point_b: on success point_b lies between point_a and point_c, value_b is
// no greater than value_a and strictly less than value_c.
// Returns false when the walk gives up: after kBracketPassLimit passes, or
// when an abscissa it computes would leave the finite single-precision
// range, or `usable` refuses the abscissa about to be evaluated.
bool mnbrak(float& point_a, float& point_b, float& point_c, float& value_a, float& value_b,
            float& value_c, LineFunction func, AbscissaCheck usable);

// The same for a function that can be evaluated anywhere.
bool mnbrak(float& point_a, float& point_b, float& point_c, float& value_a, float& value_b,
            float& value_c, LineFunction func);

}  // namespace stormfit::minimize
