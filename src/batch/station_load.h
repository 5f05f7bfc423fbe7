#pragma once

// A station's event file read whole, as the interactive program reads it.

#include <optional>
#include <string>
#include <vector>

#include "files/event_series.h"
#include "files/station_metadata.h"

namespace stormfit::batch {

// A station's event file as read: everything its fit and its result need.
struct StationData {
  int station_number = 0;
  bool records_left = false;             // records past the limit were ignored
  std::string layout_warning;            // the file is not in fixed columns; empty if it is
  std::vector<files::EventSeries> amounts;      // one per event, as written (not yet scaled)
  std::vector<std::string> text_fields;  // columns 18-27 of each event, as they stand
  // The station's metadata file, when there is one that can be used
  // (read by the batch run beside the event file, not by load_station).
  std::optional<files::StationMetadata> metadata;
};

// Reads a station as the interactive program does: the station number from
// the first record, the counting pass, then every counted record from the
// start again. Failures throw files::FileFailure (an empty file is F6501 at the
// station read; a file that cannot be opened is F6416).
StationData load_station(const std::string& event_path);

}  // namespace stormfit::batch
