#pragma once

// The amounts of one event day.

#include <array>

namespace stormfit::files {

// Intervals of an event day: interval k (1 to 96) is the quarter-hour that
// ends at minute 15*k. Element k-1 of an EventSeries belongs to interval k.
inline constexpr int kIntervals = 96;

// The 96 single-precision amounts of one event.
using EventSeries = std::array<float, kIntervals>;

}  // namespace stormfit::files
