#pragma once

// A station's event file: its name, and its contents read whole as the
// interactive program reads them.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "files/event_series.h"
#include "files/station_metadata.h"

namespace stormfit::files {

// Event files are named <code>F_2.TXT, result files <code>F_3.TXT.
inline constexpr std::string_view kEventSuffix = "F_2.TXT";
inline constexpr std::string_view kResultSuffix = "F_3.TXT";

// The station code of an event file name ("A201F_2.TXT" gives "A201"), or
// false when the name does not end with "F_2.TXT".
bool station_code(std::string_view file_name, std::string& code);

// A station's event file as read: everything its fit and its result need.
struct StationData {
  int station_number = 0;
  bool records_left = false;             // records past the limit were ignored
  std::string layout_warning;            // the file is not in fixed columns; empty if it is
  std::vector<EventSeries> amounts;      // one per event, as written (not yet scaled)
  std::vector<std::string> text_fields;  // columns 18-27 of each event, as they stand
  // The station's metadata file, when there is one that can be used
  // (read by the batch run beside the event file, not by load_station).
  std::optional<StationMetadata> metadata;
};

// Reads a station as the interactive program does: the station number from
// the first record, the counting pass, then every counted record from the
// start again. Only regular files are read. Failures throw FileFailure (an
// empty file is F6501 at the station read; a file that cannot be opened, or
// is a folder, a FIFO or a device, is F6416).
StationData load_station(const std::string& event_path);

}  // namespace stormfit::files
