#include "batch/temporary_files.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

#include "files/descriptor.h"

namespace stormfit::batch {

int TemporaryFiles::create(const std::string& final_path, std::string& temporary_path) {
  const std::filesystem::path target(final_path);
  for (int attempt = 0; attempt < 100; ++attempt) {
    unsigned long n;
    {
      std::lock_guard lock(mutex_);
      n = next_++;
    }
    std::string name = ".";
    name += target.filename().string();
    name += '.';
    name += std::to_string(::getpid());
    name += '-';
    name += std::to_string(n);
    name += ".tmp";
    const std::string path = (target.parent_path() / name).string();
    const int fd = files::detail::open_above_standard_streams(
        path, O_WRONLY | O_CREAT | O_EXCL, 0666);
    if (fd >= 0) {
      std::lock_guard lock(mutex_);
      paths_.insert(path);
      temporary_path = path;
      return fd;
    }
    if (errno != EEXIST) return -1;
  }
  errno = EEXIST;
  return -1;
}

void TemporaryFiles::forget(const std::string& temporary_path) {
  std::lock_guard lock(mutex_);
  paths_.erase(temporary_path);
}

void TemporaryFiles::remove(const std::string& temporary_path) {
  ::unlink(temporary_path.c_str());
  forget(temporary_path);
}

void TemporaryFiles::remove_all() {
  std::lock_guard lock(mutex_);
  for (const std::string& path : paths_) ::unlink(path.c_str());
  paths_.clear();
}

}  // namespace stormfit::batch
