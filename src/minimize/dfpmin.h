#pragma once

#include "minimize/minimizer_hooks.h"
#include "minimize/vector_function.h"

namespace stormfit::minimize {

inline constexpr int kDfpminPassLimit = 200;
inline constexpr char kDfpminPassLimitMessage[] = "too many iterations in DFPMIN";

// Quasi-Newton minimization (BFGS update of an inverse-Hessian estimate
// started at the identity) of `objective` from `point` (count elements, at
// most kMaxParams; the gradient takes four). Stops when two successive line
// minima agree to the fractional `tolerance`. `iterations` is the number of
// the pass that converged, or 201 after the pass limit, where it pauses
// through the hooks and returns the last point.
void dfpmin(float* point, int count, float tolerance, int& iterations, float& final_value,
            VectorFunction objective, const MinimizerHooks& hooks);

}  // namespace stormfit::minimize
