#include "files/descriptor.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace stormfit::files::detail {

int open_above_standard_streams(const std::string& name, int flags, int mode) {
  if (name.find('\0') != std::string::npos) {
    errno = ENOENT;
    return -1;
  }
  int fd;
  do {
    fd = ::open(name.c_str(), flags | O_CLOEXEC | O_NOCTTY, mode);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0 || fd > 2) return fd;
  const int raised = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
  const int saved_errno = errno;
  ::close(fd);
  errno = saved_errno;
  return raised;
}

OpenedFile open_data_file(const std::string& name, std::initializer_list<int> accesses,
                          int extra_flags, int mode) {
  int fd = -1;
  for (const int access : accesses) {
    fd = open_above_standard_streams(name, access | extra_flags, mode);
    if (fd >= 0) break;
  }
  if (fd < 0) return {};
  struct stat status;
  if (::fstat(fd, &status) != 0 || S_ISDIR(status.st_mode)) {
    close_descriptor(fd);
    return {};
  }
  return {fd, status.st_dev, status.st_ino};
}

void close_descriptor(int fd) {
  // On Linux the descriptor is released even when close reports EINTR;
  // closing again could hit a descriptor opened meanwhile.
  if (fd >= 0) ::close(fd);
}

}  // namespace stormfit::files::detail
