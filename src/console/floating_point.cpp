// The floating-point environment of the run and its trap.

#include <fenv.h>
#include <signal.h>
#include <unistd.h>

#include <cstring>

#include "console/console.h"
#include "console/console_state.h"

namespace stormfit::console {
namespace {

// The whole report for each trap, written with one call from the handler.
constexpr char kInvalidReport[] =
    "\r\nrun-time error M6101: MATH\r\n- floating-point error: invalid\r\n";
constexpr char kDivideReport[] =
    "\r\nrun-time error M6103: MATH\r\n- floating-point error: divide by zero\r\n";
constexpr char kOverflowReport[] =
    "\r\nrun-time error M6104: MATH\r\n- floating-point error: overflow\r\n";

// Only async-signal-safe calls from here on: the report, the files closed,
// the open console line ended, and the process ended at once.
void on_floating_point_trap(int, siginfo_t* info, void*) {
  const char* report = kInvalidReport;
  switch (info != nullptr ? info->si_code : 0) {
    case FPE_FLTDIV:
    case FPE_INTDIV:
      report = kDivideReport;
      break;
    case FPE_FLTOVF:
    case FPE_INTOVF:
      report = kOverflowReport;
      break;
    default:
      report = kInvalidReport;
      break;
  }
  detail::write_all(STDERR_FILENO, report, std::strlen(report));
  detail::close_registered_files();
  if (detail::console_line_open) detail::write_all(STDOUT_FILENO, detail::kLineEnd, 2);
  ::_exit(1);
}

}  // namespace

void set_floating_point_environment() {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_sigaction = on_floating_point_trap;
  action.sa_flags = SA_SIGINFO;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGFPE, &action, nullptr);

  fesetround(FE_TONEAREST);
  feclearexcept(FE_ALL_EXCEPT);
  feenableexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW);
}

}  // namespace stormfit::console
