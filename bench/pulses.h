#pragma once

#include <string_view>

#include "files/event_series.h"
#include "model/model_params.h"

namespace stormfit::bench {

// Pulses the benchmarks evaluate, with an observed storm to score them on.
struct Pulse {
  std::string_view name;
  model::ModelParams params;
};

// "typical": a fitted real storm (dispersion at its lower bound, as three
// quarters of real fits end; the median duration); "short"; "long" (the
// widest rise, dispersion 1); "end_of_day" (crosses midnight).
inline constexpr Pulse kPulses[] = {
    {"typical", {600, 0.01f, 120, 100}},
    {"short", {300, 0.01f, 15, 400}},
    {"long", {400, 1.0f, 700, 20}},
    {"end_of_day", {1380, 0.2f, 180, 60}},
};

// A storm of about two hours around noon, in scaled units.
files::EventSeries observed_storm();

}  // namespace stormfit::bench
