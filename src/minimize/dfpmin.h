#pragma once

// The quasi-Newton minimizer.

#include "minimize/minimizer_hooks.h"
#include "minimize/vector_function.h"

namespace stormfit::minimize {

inline constexpr char kDfpminPassLimitMessage[] = "too many iterations in DFPMIN";

// Quasi-Newton minimization (BFGS update of an inverse-Hessian estimate
// started at the identity) of `objective` from `point` (count elements, at
// most kMaxParams; the gradient takes four), within the caller's bounds.
// Stops when two successive line minima agree to the fractional `tolerance`.
// After hooks.limits.passes passes without convergence it pauses through the
// hooks and returns with the last point. `point` is left at the minimum found.
MinimizerSummary dfpmin(float* point, int count, float tolerance, VectorFunction objective,
                        const MinimizerHooks& hooks);

}  // namespace stormfit::minimize
