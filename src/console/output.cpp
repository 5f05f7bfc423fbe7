// Console lines on standard output, the stop text, the failure reports on
// standard error and the end of the run. Output goes straight to the
// descriptors with write(): nothing is held back, so nothing is lost when
// the run ends abruptly and nothing ever needs flushing.

#include <unistd.h>

#include <cerrno>
#include <string>

#include "console/console.h"
#include "console/console_state.h"
#include "files/descriptor.h"

namespace stormfit::console {
namespace detail {

volatile std::sig_atomic_t console_line_open = 0;

namespace {
// The data files that end_run closes (the event file and the result file).
constexpr int kMaxRegistered = 8;
volatile int registered_files[kMaxRegistered] = {-1, -1, -1, -1, -1, -1, -1, -1};
}  // namespace

void write_all(int fd, const char* data, std::size_t length) {
  files::write_all(fd, std::string_view(data, length));  // nothing more to do when refused
}

void end_open_line() {
  if (console_line_open) {
    write_all(STDOUT_FILENO, kLineEnd);
    console_line_open = 0;
  }
}

void close_registered_files() {
  for (int i = 0; i < kMaxRegistered; ++i) {
    const int fd = registered_files[i];
    if (fd >= 0) {
      registered_files[i] = -1;
      ::close(fd);
    }
  }
}

void register_file_descriptor(int fd) {
  int free_slot = -1;
  for (int i = 0; i < kMaxRegistered; ++i) {
    if (registered_files[i] == fd) return;
    if (registered_files[i] < 0 && free_slot < 0) free_slot = i;
  }
  if (free_slot >= 0) registered_files[free_slot] = fd;
}

}  // namespace detail

namespace {

// Lines stay within 78 columns; a text that would pass column 78 fills the
// line up to column 79 and goes on in column 1 of the next line.
constexpr int kLastColumn = 78;
constexpr int kFillColumn = 79;
// An integer is right-justified in 11 columns, 12 after another integer.
constexpr int kIntegerField = 11;
constexpr int kIntegerAfterInteger = 12;

std::string decimal(std::int32_t value) {
  // Built from the magnitude in 64 bits, so the most negative value is fine.
  long long magnitude = value < 0 ? -static_cast<long long>(value) : value;
  std::string digits;
  do {
    digits.insert(digits.begin(), static_cast<char>('0' + magnitude % 10));
    magnitude /= 10;
  } while (magnitude > 0);
  if (value < 0) digits.insert(digits.begin(), '-');
  return digits;
}

}  // namespace

void write_line(std::initializer_list<ConsoleItem> items) {
  std::string out;
  if (detail::console_line_open) out += detail::kLineEnd;
  int column = 0;  // characters already in the current line
  bool after_integer = false;
  for (const ConsoleItem& item : items) {
    if (item.kind == ConsoleItem::Kind::Text) {
      std::string_view rest = item.text_value;
      while (column + static_cast<int>(rest.size()) > kLastColumn) {
        const std::size_t fill = static_cast<std::size_t>(kFillColumn - column);
        if (rest.size() <= fill) break;  // ends exactly in column 79: no break
        out.append(rest.substr(0, fill));
        out += detail::kLineEnd;
        rest.remove_prefix(fill);
        column = 0;
      }
      out.append(rest);
      column += static_cast<int>(rest.size());
      after_integer = false;
    } else {
      const int field = after_integer ? kIntegerAfterInteger : kIntegerField;
      if (column + field > kLastColumn && column > 0) {
        out += detail::kLineEnd;
        column = 0;
      }
      const std::string digits = decimal(item.integer_value);
      out.append(static_cast<std::size_t>(field) - digits.size(), ' ');
      out += digits;
      column += field;
      after_integer = true;
    }
  }
  detail::write_all(STDOUT_FILENO, out);
  detail::console_line_open = 1;
}

bool line_open() { return detail::console_line_open != 0; }

void stop() {
  detail::end_open_line();
  detail::write_all(STDOUT_FILENO, "Stop - Program terminated.\r\n");
  end_run(0);
}

void end_run(int status) {
  detail::close_registered_files();
  detail::end_open_line();
  ::_exit(status);
}

void report_failure(const files::FailureReport& failure) {
  std::string report = detail::kLineEnd;
  report += failure.heading;
  report += detail::kLineEnd;
  report += failure.detail;
  report += detail::kLineEnd;
  detail::write_all(STDERR_FILENO, report);
  end_run(1);
}

void warn(std::string_view message) {
  std::string line = "stormfit: ";
  line += message;
  line += detail::kLineEnd;
  detail::write_all(STDERR_FILENO, line);
}

void register_open_file(int fd) { detail::register_file_descriptor(fd); }

}  // namespace stormfit::console
