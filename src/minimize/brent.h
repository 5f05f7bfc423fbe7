#pragma once

// Brent's method: the minimum of a function of one abscissa inside a bracket.

#include "minimize/minimizer_hooks.h"
#include "minimize/mnbrak.h"

namespace stormfit::minimize {

inline constexpr char kBrentPassLimitMessage[] = "Brent exceed maximum iterations.";

// The best abscissa a line minimization found and the value there.
struct LineMinimum {
  float at = 0;
  float value = 0;
  bool pass_limit = false;  // all passes ran without convergence
};

// Locates the minimum of `func` inside the bracket (point_a, point_b,
// point_c) to the fractional abscissa tolerance `tolerance` by Brent's
// method; the value returned was computed at the abscissa returned. After
// hooks.limits.line_passes passes without convergence it pauses with its
// message through the hooks and returns the best point found.
LineMinimum brent(float point_a, float point_b, float point_c, LineFunction func, float tolerance,
                  const MinimizerHooks& hooks);

}  // namespace stormfit::minimize
