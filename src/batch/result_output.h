#pragma once

// A station's result file written by a batch run, complete or not at all.

#include <stdexcept>
#include <string>
#include <vector>

#include "batch/station_load.h"
#include "batch/temporary_files.h"
#include "files/file_failure.h"
#include "model/para.h"

namespace stormfit::batch {

// A station that cannot be written for a reason of the batch run itself
// (its result file exists and may not be replaced, say).
struct StationFailure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Throws StationFailure when the result file may not be written: it exists
// and `overwrite` is false, it is a folder, or it is read-only.
void check_result_target(const std::string& result_path, bool overwrite);

// Writes the station's result file, the same records the interactive
// program writes, under a temporary name beside it, makes it durable and
// renames it into place. Without `overwrite` an existing file is never
// replaced, not even one that appeared meanwhile. On any failure the
// temporary file is removed and nothing is left at `result_path` that was
// not there before. Throws FileFailure or StationFailure.
void write_result_file(const std::string& result_path, const StationData& data,
                       const std::vector<model::FitSummary>& fits, bool overwrite,
                       TemporaryFiles& temporaries);

}  // namespace stormfit::batch
