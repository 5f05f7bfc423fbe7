#pragma once

#include <string>
#include <vector>

#include "files/event_series.h"

namespace stormfit::batch {

// The largest number of events one station yields, as in the interactive program.
inline constexpr int kRecordLimit = 3650;

// A station's event file as read: everything its fit and its result need.
struct StationData {
  int station_number = 0;
  bool over_limit = false;               // records after the 3650th were ignored
  std::vector<EventSeries> amounts;      // one per event, as written (not yet scaled)
  std::vector<std::string> text_fields;  // columns 18-27 of each event, as they stand
};

// Reads a station as the interactive program does: the station number from
// the first record, then a counting pass of at most 3650 records with the
// end test before every read, then every counted record from the start
// again. Failures throw files::FileFailure (an empty file is F6501 at the
// station read; a file that cannot be opened is F6416).
StationData load_station(const std::string& event_path);

}  // namespace stormfit::batch
