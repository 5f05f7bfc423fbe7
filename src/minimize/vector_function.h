#pragma once

// The function the minimizer minimizes, and the size of its vectors.

#include "minimize/function_ref.h"

namespace stormfit::minimize {

// The function the quasi-Newton minimizer works on: it takes a parameter
// vector, may clamp it in place, and returns one single-precision value.
using VectorFunction = FunctionRef<float(float*)>;

// Largest number of parameters the minimizer's storage holds.
inline constexpr int kMaxParams = 50;

}  // namespace stormfit::minimize
