#pragma once

// State and low-level helpers shared by the console layer's own modules.
// Everything here may be used from the floating-point trap handler, so it
// touches only plain descriptors and async-signal-safe calls.

#include <csignal>
#include <cstddef>
#include <string_view>

namespace stormfit::console::detail {

// A console line has been written to standard output without its CR LF.
extern volatile std::sig_atomic_t console_line_open;

inline constexpr char kLineEnd[] = "\r\n";

// Writes every byte to the descriptor, going on after partial writes and
// interruptions; gives up silently when the descriptor refuses.
void write_all(int fd, const char* data, std::size_t length);
inline void write_all(int fd, std::string_view text) { write_all(fd, text.data(), text.size()); }

// Writes CR LF to standard output when a console line is open, and clears it.
void end_open_line();

// The data files that end_run closes.
void register_file_descriptor(int fd);
// Closes every registered data file.
void close_registered_files();

}  // namespace stormfit::console::detail
