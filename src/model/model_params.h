#pragma once

// The four parameters of the model pulse.

#include <array>

#include "files/event_series.h"

namespace stormfit::model {

// The model works on an event's series as the event file gives it.
using files::EventSeries;
using files::kIntervals;

// p1 centre time (minutes), p2 dispersion, p3 duration (minutes),
// p4 peak (scaled units of the event series). Element i-1 holds p_i.
using ModelParams = std::array<float, 4>;

}  // namespace stormfit::model
