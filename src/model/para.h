#pragma once

#include "files/event_series.h"
#include "files/result_file.h"
#include "minimize/minimizer_hooks.h"
#include "model/model_params.h"

namespace stormfit::model {

// Everything one fit yields, for the result record and for reports.
struct FitOutcome {
  ModelParams first_estimates{};  // before the minimizer (unclamped)
  ModelParams params{};           // as the minimizer leaves them
  bool fitted = false;            // false: observed total of zero or less
  float observed_total = 0;       // summed in single, as the objective sums it
  float final_value = 0;          // percentage volume error at `params`
  long evaluations = 0;           // objective evaluations
  minimize::MinimizerTally tally;
};

// First estimates of the four parameters from the series (scaled by 100):
// peak and its time, duration from the first and last non-zero intervals,
// centre moved back by half the duration. Not yet within the bounds.
ModelParams first_estimates(const EventSeries& series);

// First estimates from the series (scaled by 100), then the quasi-Newton fit.
// An event with an observed total of zero or less is not fitted: its
// outcome holds the first estimates within the bounds.
FitOutcome fit_event(const EventSeries& series, FunctionRef<void(std::string_view)> pause);

// Fits the event and writes its result record: event number, centre,
// dispersion, duration and peak / 100.
void para(const EventSeries& series, int event_number, files::ResultFile& result,
          FunctionRef<void(std::string_view)> pause);

}  // namespace stormfit::model
