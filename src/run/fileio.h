#pragma once

// The file dialogue of the interactive program and the opening of its files.

#include <string>

#include "files/event_file.h"
#include "files/result_file.h"

namespace stormfit::run {

// The file dialogue: asks for the station code until its event file exists
// (or the operator gives up), opens the event file for reading, asks before
// an existing result file is replaced, and opens the result file for
// writing. After an opening failure it writes "ERROR HAPPENS WHEN OPENING
// THE FILE." and returns with the file (and, after the event file, both
// files) not open. Declining a question stops the run.
void fileio(files::EventFile& event_file, files::ResultFile& result_file);

// The command-line arguments: in order, the names of data files that are
// first used while not open.
void set_fallback_names(int argc, char** argv);

// Before the first read of the event file and the first write of the result
// file: a file that is not open is opened now, under the next unused
// command-line argument or else a name asked for on the console. A failed
// opening ends the run with its failure report.
void open_event_file_when_first_used(files::EventFile& event_file);
void open_result_file_when_first_used(files::ResultFile& result_file,
                                      const files::EventFile& event_file);

}  // namespace stormfit::run
