// The floating-point environment of the run and its trap.

#include <fenv.h>
#include <signal.h>
#include <unistd.h>

#include <cstring>

#include "console/console.h"
#include "console/console_state.h"
#include "files/failure_report.h"

namespace stormfit::console {
namespace {

// Appends `text` at `end` and returns the new end.
char* append(char* end, std::string_view text) {
  std::memcpy(end, text.data(), text.size());
  return end + text.size();
}

// Only async-signal-safe calls from here on: the report, the files closed,
// the open console line ended, and the process ended at once.
void on_floating_point_trap(int, siginfo_t* info, void*) {
  files::MathFault fault = files::MathFault::Invalid;
  switch (info != nullptr ? info->si_code : 0) {
    case FPE_FLTDIV:
    case FPE_INTDIV:
      fault = files::MathFault::DivideByZero;
      break;
    case FPE_FLTOVF:
    case FPE_INTOVF:
      fault = files::MathFault::Overflow;
      break;
    default:
      break;
  }
  // The whole report with one write: a line end, its two lines, each ended.
  char report[128];
  char* end = append(report, detail::kLineEnd);
  end = append(end, files::math_heading(fault));
  end = append(end, detail::kLineEnd);
  end = append(end, files::math_detail(fault));
  end = append(end, detail::kLineEnd);
  detail::write_all(STDERR_FILENO, report, std::size_t(end - report));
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
