// The pause: a message, a reply, and the reply run as a command.

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "console/console.h"
#include "console/console_input.h"
#include "console/console_state.h"

extern char** environ;

namespace stormfit::console {
namespace {

// The reply buffer holds 128 characters with the line end.
constexpr std::size_t kLongestReply = 126;

// Runs the command line through the system shell and waits for it. Its exit
// status and output are not examined; a shell that cannot start is ignored.
void run_command(const std::string& command) {
  char shell[] = "/bin/sh";
  char option[] = "-c";
  std::string line = command;
  char* arguments[] = {shell, option, line.data(), nullptr};
  pid_t child = 0;
  if (::posix_spawn(&child, shell, nullptr, nullptr, arguments, environ) != 0) return;
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace

void pause(std::string_view message) {
  detail::end_open_line();
  std::string text(message);
  text += detail::kLineEnd;
  detail::write_all(STDOUT_FILENO, text);

  detail::ConsoleLine reply;
  // A reply line ends at LF, at CR or at CR LF.
  const detail::LineStatus status =
      detail::read_console_line(kLongestReply, reply, detail::CarriageReturn::EndsLine);
  if (status == detail::LineStatus::Refused ||
      (status == detail::LineStatus::EndOfInput && !::isatty(STDIN_FILENO)))
    detail::report_console_read_failure(status, reply.error);
  if (status == detail::LineStatus::EndOfInput) reply.text.clear();  // an empty reply

  const std::size_t kept = reply.text.find_last_not_of(" \t");
  reply.text.resize(kept == std::string::npos ? 0 : kept + 1);
  // Two characters are the least that is run.
  if (reply.text.size() < 2) return;
  run_command(reply.text);
}

}  // namespace stormfit::console
