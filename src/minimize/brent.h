#pragma once

#include "minimize/minimizer_hooks.h"
#include "minimize/mnbrak.h"

namespace stormfit::minimize {

inline constexpr int kBrentPassLimit = 200;
inline constexpr char kBrentPassLimitMessage[] = "Brent exceed maximum iterations.";

// Locates the minimum of `func` inside the bracket (point_a, point_b,
// point_c) to the fractional abscissa tolerance `tolerance` by Brent's
// method. Sets minimum_at and returns the value there (already computed).
// After kBrentPassLimit passes without convergence it pauses with its
// message through the hooks and returns the best point found.
float brent(float point_a, float point_b, float point_c, LineFunction func, float tolerance,
            float& minimum_at, const MinimizerHooks& hooks);

}  // namespace stormfit::minimize
