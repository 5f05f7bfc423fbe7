#pragma once

#include <string_view>

#include "minimize/function_ref.h"

namespace stormfit::minimize {

// What happened during one minimization, beyond its result.
struct MinimizerTally {
  int dfpmin_passes = 0;           // the minimizer's iteration count
  bool dfpmin_pass_limit = false;  // 200 passes without convergence
  int brent_pass_limits = 0;       // line searches that used all 200 passes
  int lines_given_up = 0;          // bracketing walks that found no minimum
};

// What the minimizer needs from its caller: a pause at a pass limit (the
// interactive program shows the message and waits; a batch tool records it
// and goes on) and a tally to fill. One set of hooks per fit in progress.
struct MinimizerHooks {
  FunctionRef<void(std::string_view)> pause;
  MinimizerTally& tally;
};

}  // namespace stormfit::minimize
