#pragma once

// Floating-point traps held for the span of a scope.

#include <cfenv>

namespace stormfit::files::detail {

// The run traps invalid operations, divisions by zero and overflows. A few
// library routines (decimal conversion among them) raise such flags inside
// themselves on inputs this code then range-checks on its own. While an
// object of this class lives, no exception traps; when it ends, the
// floating-point environment is put back as it was, flags included, so
// nothing raised meanwhile is seen afterwards.
class TrapsMasked {
 public:
  TrapsMasked() { std::feholdexcept(&saved_); }
  ~TrapsMasked() { std::fesetenv(&saved_); }
  TrapsMasked(const TrapsMasked&) = delete;
  TrapsMasked& operator=(const TrapsMasked&) = delete;

 private:
  std::fenv_t saved_;
};

}  // namespace stormfit::files::detail
