#pragma once

#include "minimize/minimizer_hooks.h"
#include "minimize/vector_function.h"

namespace stormfit::minimize {

inline constexpr float kLineTolerance = 0.0001f;

// Minimizes `objective` along `direction` from `point`: clamps the point
// into the parameter bounds, brackets from the abscissae 0 and 1, refines
// with Brent's method, moves the point to the line minimum and turns
// `direction` into the step taken; the dispersion is clamped after the move.
// A line whose bracketing walk gives up is not searched: the step is 0 and
// `final_value` is the objective at the start.
void linmin(float* point, float* direction, int count, float& final_value,
            VectorFunction objective, const MinimizerHooks& hooks);

}  // namespace stormfit::minimize
