#pragma once

// The line minimization of the quasi-Newton minimizer: bracket, then Brent.

#include "minimize/minimizer_hooks.h"
#include "minimize/vector_function.h"

namespace stormfit::minimize {

inline constexpr float kLineTolerance = 0.0001f;

// What one line minimization yields besides the point it leaves.
struct LineSearch {
  float value = 0;          // the objective at the new point
  bool pass_limit = false;  // Brent's method used all its passes
  bool given_up = false;    // the bracketing walk found no minimum
};

// Minimizes `objective` along `direction` from `point`: clamps the point
// with hooks.bounds.clamp, brackets from the abscissae 0 and 1, refines with
// Brent's method and moves the point to the line minimum t:
//   point <- point + t direction,  direction <- t direction,
// so that afterwards `direction` holds the step taken (the unclamped one);
// then hooks.bounds.clamp_after_step is applied to the point. A line whose
// bracketing walk gives up is not searched: t is 0 and the value is the
// objective at the start.
LineSearch linmin(float* point, float* direction, int count, VectorFunction objective,
                  const MinimizerHooks& hooks);

}  // namespace stormfit::minimize
