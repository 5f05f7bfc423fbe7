#include "files/record_count.h"

#include "files/event_layout.h"

namespace stormfit::files {

RecordCount count_records(EventFile& event_file) {
  RecordCount counted;
  while (counted.count < event_layout::kMostEvents) {
    if (event_file.at_end()) return counted;
    event_file.counting_read();
    ++counted.count;
  }
  counted.records_left = !event_file.at_end();
  return counted;
}

std::string records_left_warning(std::string_view file_name) {
  const std::string limit = std::to_string(event_layout::kMostEvents);
  return "warning: the event file " + std::string(file_name) + " has more than " + limit +
         " records; those after the " + limit + "th are neither counted nor fitted";
}

}  // namespace stormfit::files
