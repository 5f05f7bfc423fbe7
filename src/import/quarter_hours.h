#pragma once

#include <array>
#include <map>

#include "import/civil_time.h"

namespace stormfit::import {

// Rain of one calendar day in its 96 quarter-hours: element k-1 is the
// quarter-hour that ends at minute 15*k. Amounts are stored in double, in
// the units of the source record.
struct DayRain {
  std::array<double, kQuarterHoursPerDay> amounts{};
  bool missing = false;  // some record covering part of the day has no value
};

// Quarter-hour totals of a rain record, keyed by day number. Times are
// whole seconds from 1970-01-01 00:00 of the clock in which days are formed.
// Every day that some record covers is present, dry ones included.
class QuarterHours {
 public:
  // Adds `amount`, which fell at a uniform rate over [start, end), to the
  // quarter-hours that the span overlaps, each in proportion to its overlap:
  // amount * overlap / (end - start), summed in record order. A span that
  // lies within one quarter-hour adds the amount itself. A span of no
  // length is taken as the second that starts at `start`.
  void add(long long start, long long end, double amount);

  // Marks every day that [start, end) touches as having a missing value.
  void mark_missing(long long start, long long end);

  // The total so far of the quarter-hour that holds second `time`.
  double total_at(long long time) const;

  const std::map<long long, DayRain>& days() const { return days_; }

 private:
  DayRain& day(long long day_number);
  // Makes sure every day that [start, end) touches is present.
  void cover(long long start, long long end);

  std::map<long long, DayRain> days_;
  // The day used last, as records mostly come in time order.
  long long last_day_number_ = 0;
  DayRain* last_day_ = nullptr;
};

}  // namespace stormfit::import
