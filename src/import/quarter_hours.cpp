#include "import/quarter_hours.h"

#include <algorithm>

namespace stormfit::import {

DayRain& QuarterHours::day(long long day_number) {
  if (last_day_ == nullptr || last_day_number_ != day_number) {
    last_day_ = &days_[day_number];
    last_day_number_ = day_number;
  }
  return *last_day_;
}

void QuarterHours::cover(long long start, long long end) {
  const long long first = floor_div(start, kSecondsPerDay);
  const long long last = floor_div(std::max(end, start + 1) - 1, kSecondsPerDay);
  for (long long d = first; d <= last; ++d) day(d);
}

void QuarterHours::add(long long start, long long end, double amount) {
  if (end <= start) end = start + 1;
  cover(start, end);
  const long long first_slot = floor_div(start, kSecondsPerQuarterHour);
  const long long last_slot = floor_div(end - 1, kSecondsPerQuarterHour);
  const auto slot_of = [this](long long slot) -> double& {
    return day(floor_div(slot, kQuarterHoursPerDay))
        .amounts[static_cast<size_t>(slot - floor_div(slot, kQuarterHoursPerDay) * kQuarterHoursPerDay)];
  };
  if (first_slot == last_slot) {
    slot_of(first_slot) += amount;
    return;
  }
  const double length = static_cast<double>(end - start);
  for (long long t = start; t < end;) {
    const long long slot = floor_div(t, kSecondsPerQuarterHour);
    const long long piece_end = std::min(end, (slot + 1) * kSecondsPerQuarterHour);
    slot_of(slot) += amount * static_cast<double>(piece_end - t) / length;
    t = piece_end;
  }
}

void QuarterHours::mark_missing(long long start, long long end) {
  const long long first = floor_div(start, kSecondsPerDay);
  const long long last = floor_div(std::max(end, start + 1) - 1, kSecondsPerDay);
  for (long long d = first; d <= last; ++d) day(d).missing = true;
}

double QuarterHours::total_at(long long time) const {
  const long long day_number = floor_div(time, kSecondsPerDay);
  const auto it = days_.find(day_number);
  if (it == days_.end()) return 0.0;
  const long long slot = floor_div(time - day_number * kSecondsPerDay, kSecondsPerQuarterHour);
  return it->second.amounts[static_cast<size_t>(slot)];
}

}  // namespace stormfit::import
