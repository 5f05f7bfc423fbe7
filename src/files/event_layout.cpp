#include "files/event_layout.h"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace stormfit::files::event_layout {

std::string format_event_record(int station_number, std::string_view text,
                                const Hundredths& values) {
  if (station_number < 0 || station_number > 9999) {
    throw std::invalid_argument("station number " + std::to_string(station_number) +
                                " does not fit the 4 columns of the station field");
  }
  std::string record(kRecordLength, ' ');
  char field[16];
  std::snprintf(field, sizeof field, "%04d", station_number);
  record.replace(kStationColumn - 1, kStationWidth, field);
  const std::string_view cut = text.substr(0, kTextWidth);
  record.replace(kTextColumn - 1, cut.size(), cut);
  for (int k = 1; k <= kIntervals; ++k) {
    const int hundredths = values[k - 1];
    if (hundredths < kLowestHundredths || hundredths > kHighestHundredths) {
      throw std::invalid_argument("value " + std::to_string(k) + " (" + std::to_string(hundredths) +
                                  " hundredths) does not fit a 5-column field with two decimals");
    }
    // Integer arithmetic, so the digits are exactly the hundredths given.
    const int magnitude = std::abs(hundredths);
    std::snprintf(field, sizeof field, "%s%d.%02d", hundredths < 0 ? "-" : "", magnitude / 100,
                  magnitude % 100);
    const std::string_view digits(field);
    record.replace(value_column(k) - 1 + (kValueWidth - digits.size()), digits.size(), digits);
  }
  record += kRecordEnd;
  return record;
}

}  // namespace stormfit::files::event_layout
