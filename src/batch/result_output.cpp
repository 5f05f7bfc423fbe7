#include "batch/result_output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace stormfit::batch {

namespace {

// The longest record of a result file with its line end.
constexpr size_t kRecordBytes = 47;

// Moves the complete temporary file to its place. Without `overwrite` the
// move fails when the place is taken; where the file system cannot rename
// without replacing, a hard link does the same.
void move_into_place(const std::string& temporary_path, const std::string& result_path, bool overwrite) {
  if (overwrite) {
    if (std::rename(temporary_path.c_str(), result_path.c_str()) == 0) return;
  } else {
    if (::renameat2(AT_FDCWD, temporary_path.c_str(), AT_FDCWD, result_path.c_str(),
                    RENAME_NOREPLACE) == 0)
      return;
    if (errno == EINVAL || errno == ENOSYS) {
      if (::link(temporary_path.c_str(), result_path.c_str()) == 0) {
        ::unlink(temporary_path.c_str());
        return;
      }
    }
    if (errno == EEXIST)
      throw StationFailure("the result file " + result_path +
                           " appeared during the run; left as it is (--overwrite replaces it)");
  }
  throw files::FileFailure(files::kWriteRefused, files::Operation::Write, result_path,
                           std::string("cannot move the complete result file into place: ") +
                               std::strerror(errno));
}

}  // namespace

void check_result_target(const std::string& result_path, bool overwrite) {
  struct stat status;
  if (::stat(result_path.c_str(), &status) != 0) return;  // a new file
  if (S_ISDIR(status.st_mode))
    throw StationFailure("the result file " + result_path + " is a folder");
  if (!overwrite)
    throw StationFailure("the result file " + result_path +
                         " exists; left as it is (--overwrite replaces it)");
  if (::access(result_path.c_str(), W_OK) != 0)
    throw files::FileFailure(files::kWriteRefused, files::Operation::Write, result_path,
                             std::string("write refused: ") + std::strerror(errno));
}

WrittenResult::WrittenResult(std::string result_path, bool overwrite, TemporaryFiles& temporaries)
    : result_path_(std::move(result_path)), overwrite_(overwrite), temporaries_(&temporaries) {
  const int fd = temporaries.create(result_path_, temporary_path_);
  if (fd < 0) {
    throw files::FileFailure(files::kOpenFailed, files::Operation::Open, result_path_,
                             std::string("cannot create a temporary file beside it: ") +
                                 std::strerror(errno));
  }
  // Failures name the result file, the name the user knows.
  file_ = std::make_unique<files::ResultFile>();
  file_->adopt(fd, result_path_);
}

WrittenResult::~WrittenResult() {
  if (file_ == nullptr) return;  // placed, or moved away
  file_->close();
  temporaries_->remove(temporary_path_);
}

void WrittenResult::place() {
  try {
    if (::fsync(file_->fd()) != 0 && errno != EINVAL && errno != EROFS) {
      throw files::FileFailure(errno == ENOSPC || errno == EDQUOT ? files::kDiskFull
                                                                  : files::kWriteRefused,
                               files::Operation::Write, result_path_,
                               std::string("cannot save the result file: ") +
                                   std::strerror(errno));
    }
    file_->close();
    move_into_place(temporary_path_, result_path_, overwrite_);
  } catch (...) {
    file_->close();
    temporaries_->remove(temporary_path_);
    file_.reset();
    throw;
  }
  temporaries_->forget(temporary_path_);
  file_.reset();
}

WrittenResult write_result_records(const std::string& result_path, const StationData& data,
                                   const std::vector<model::FitSummary>& fits, bool overwrite,
                                   TemporaryFiles& temporaries) {
  WrittenResult written(result_path, overwrite, temporaries);
  files::ResultFile& result = written.file();
  // The file is in place only once complete: its bytes go out at once.
  result.hold_records((fits.size() + 3) * kRecordBytes);
  result.write_header(data.station_number, static_cast<int>(fits.size()));
  for (size_t i = 0; i < fits.size(); ++i)
    result.write_result_record(static_cast<int>(i + 1), fits[i].result);
  result.flush();  // on failure `written` removes the temporary file
  return written;
}

void write_result_file(const std::string& result_path, const StationData& data,
                       const std::vector<model::FitSummary>& fits, bool overwrite,
                       TemporaryFiles& temporaries) {
  write_result_records(result_path, data, fits, overwrite, temporaries).place();
}

}  // namespace stormfit::batch
