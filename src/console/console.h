#pragma once

// The console of the interactive program: its lines, answers, pauses, reports and end.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "files/failure_report.h"

namespace stormfit::console {

// One item of a console line: a text of its declared length (every
// character counts, trailing blanks too) or a 32-bit signed integer.
struct ConsoleItem {
  enum class Kind { Text, Integer };
  static ConsoleItem text(std::string_view t) { return {Kind::Text, t, 0}; }
  static ConsoleItem integer(std::int32_t v) { return {Kind::Integer, {}, v}; }

  Kind kind;
  std::string_view text_value;
  std::int32_t integer_value;
};

// Writes one console line to standard output. The line's CR LF is written by
// whichever comes next: another write_line, read_answer, pause, stop or the
// end of the run.
void write_line(std::initializer_list<ConsoleItem> items);

// True while a console line has been written without its CR LF.
bool line_open();

// Reads one answer line from standard input and returns exactly `width`
// characters: the start of the line, completed with blanks.
// End of input ends the run with F6501 reading "CON".
std::string read_answer(int width);

// Shows the message, reads a reply; a reply of two or more characters
// (after trailing blanks and tabs are removed) runs as a command through
// /bin/sh -c and the program waits for it. Then returns.
void pause(std::string_view message);

// Writes "Stop - Program terminated." and ends the run with status 0.
[[noreturn]] void stop();

// Closes the data files, ends an open console line and exits with `status`.
[[noreturn]] void end_run(int status);

// Writes the failure report to standard error, each of its lines after a
// line end, and ends the run with status 1.
[[noreturn]] void report_failure(const files::FailureReport& report);

// Asks for a file name on the console for file `unit` (11 or 12):
// "File name missing or blank - please enter file name" and "UNIT 11? ",
// again while the answer is blank; returns it without leading and trailing blanks.
std::string ask_file_name(int unit);

// Sets the floating-point environment for the whole run: round to nearest;
// invalid operation, division by zero and overflow trap and end the run with
// the M6101, M6103 or M6104 report; underflow and inexact do not trap.
void set_floating_point_environment();

// Writes one warning line ("stormfit: ", the text, then CR LF) to standard
// error; the run goes on.
void warn(std::string_view message);

// Files that end_run closes: the front end registers the descriptors it opens.
void register_open_file(int fd);

}  // namespace stormfit::console
