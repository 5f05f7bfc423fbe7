#pragma once

#include <string>

#include "files/event_series.h"
#include "minimize/minimizer_hooks.h"
#include "model/model_params.h"

namespace stormfit::batch {

// One event's fit, with what the result record and the table need.
struct EventFit {
  model::ModelParams params{};  // centre, dispersion, duration, peak in scaled units
  float peak = 0;               // stored in single: the peak / 100, as the result record holds it
  float observed_total = 0;     // stored in single: the scaled total / 100, in the event file's units
  float final_value = 0;        // percentage volume error at `params`
  long evaluations = 0;
  minimize::MinimizerTally tally;
  bool fitted = false;          // false: observed total of zero or less
  // Floating-point exceptions (FE_INVALID, FE_DIVBYZERO, FE_OVERFLOW) raised
  // by the scaling or the fit: the interactive program would have stopped
  // at the first of them with its M61xx report.
  int raised = 0;
};

// Scales the amounts (as read from the event file) by 100, each product
// rounded to single, and fits the event exactly as the interactive program
// does; a pass limit is only tallied, never waited on. The calling thread
// must have no floating-point traps enabled; its exception flags are
// cleared first and tested afterwards.
EventFit fit_amounts(const EventSeries& amounts);

// The interactive program's report for the exception that came first of
// those raised: "run-time error M6104: MATH - floating-point error:
// overflow", and so on.
std::string describe_raised(int raised);

// True when the minimizer met a pass limit or gave up a line search.
bool flagged(const EventFit& fit);

}  // namespace stormfit::batch
