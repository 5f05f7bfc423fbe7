#include "import/day_selection.h"

#include <algorithm>

namespace stormfit::import {

DaySelection select_days(const QuarterHours& rain, Units source_units, Units units, bool keep_partial,
                         std::optional<long long> first_day, std::optional<long long> last_day) {
  DaySelection selection;
  for (const auto& [day, day_rain] : rain.days()) {
    if ((first_day && day < *first_day) || (last_day && day > *last_day)) {
      ++selection.outside_period;
      continue;
    }
    ++selection.days_read;
    double depth = 0;
    bool any_rain = false;
    EventDay event;
    event.day = day;
    event.partial = day_rain.missing;
    bool any_value = false;
    long quarter_hours_with_rain = 0;
    for (int k = 0; k < kQuarterHoursPerDay; ++k) {
      const double amount = convert_units(day_rain.amounts[k], source_units, units);
      depth += amount;
      if (day_rain.amounts[k] > 0) {
        any_rain = true;
        ++quarter_hours_with_rain;
      }
      const long long hundredths = round_to_hundredths(amount);
      // The record reader refuses a quarter-hour too large for its field;
      // should one come through, writing the record refuses it again.
      event.values[k] = static_cast<int>(std::min(hundredths, 1000000000LL));
      if (event.values[k] > 0) any_value = true;
    }
    if (day_rain.missing && !keep_partial) {
      ++selection.partial_left_out;
      selection.depth_left_out += depth;
      continue;
    }
    if (!any_rain) {
      ++selection.dry;
      continue;
    }
    if (!any_value) {
      ++selection.trace_only;
      selection.depth_left_out += depth;
      continue;
    }
    if (day_rain.missing) ++selection.partial_written;
    selection.depth_written += depth;
    selection.rain_quarter_hours += quarter_hours_with_rain;
    for (int k = 0; k < kQuarterHoursPerDay; ++k) {
      selection.depth_out += event.values[k];
      if (event.values[k] > selection.largest) {
        selection.largest = event.values[k];
        selection.largest_day = day;
        selection.largest_quarter_hour = k + 1;
      }
    }
    selection.written.push_back(event);
  }
  return selection;
}

}  // namespace stormfit::import
