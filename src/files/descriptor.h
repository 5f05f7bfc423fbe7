#pragma once

#include <string>

namespace stormfit::files::detail {

// Opens `name` with `flags` (O_CLOEXEC is added) and `mode`, and moves the
// descriptor to 3 or above, so that a closed standard stream (0, 1 or 2)
// is never taken over by a data file. Returns -1 when the opening fails.
// A name holding a NUL character names no file.
int open_above_standard_streams(const std::string& name, int flags, int mode = 0);

// Closes `fd` (nothing for -1). The descriptor is released whatever close
// reports, so it is never closed twice.
void close_descriptor(int fd);

}  // namespace stormfit::files::detail
