#include "model/para.h"

#include "minimize/dfpmin.h"
#include "model/library.h"
#include "model/mdlclc.h"
#include "model/param_bounds.h"

namespace stormfit::model {
namespace {
constexpr int kCount = 4;
constexpr float kTolerance = 0.001f;
}  // namespace

ModelParams first_estimates(const EventSeries& series) {
  using D = double;
  float p1 = 0.0f, p2 = 0.01f, p3 = 0.0f, p4 = 0.0f;
  // Peak and its time; the strict comparison keeps the earliest of equal peaks.
  for (int k = 1; k <= kIntervals; ++k) {
    if (series[k - 1] > p4) {
      p4 = series[k - 1];
      p1 = float(15 * k);
    }
  }
  // Interval numbers held in single; a negative value counts as non-zero.
  // An event of zeros only has neither: both stay 0, giving the least duration.
  float first_nonzero = 0.0f, last_nonzero = 0.0f;
  for (int k = 1; k <= kIntervals; ++k) {
    if (series[k - 1] != 0.0f) {
      first_nonzero = float(k);
      break;
    }
  }
  for (int k = kIntervals; k >= 1; --k) {
    if (series[k - 1] != 0.0f) {
      last_nonzero = float(k);
      break;
    }
  }
  if (D(last_nonzero) - D(first_nonzero) > 1.0)
    p3 = float((D(last_nonzero) - D(first_nonzero)) * 15.0 / 2.0);
  else
    p3 = 15.0f;
  if (D(p1) - D(p3) / 2.0 > 0.0)
    p1 = float(D(p1) - D(p3) / 2.0);
  else
    p1 = 15.0f;
  return {p1, p2, p3, p4};
}

FitOutcome fit_event(const EventSeries& series, FunctionRef<void(std::string_view)> pause) {
  FitOutcome outcome;
  outcome.first_estimates = first_estimates(series);
  outcome.params = outcome.first_estimates;
  outcome.observed_total = observed_volume(series);
  Objective objective(series);
  if (outcome.observed_total <= 0.0f) {
    // Nothing to fit: the objective is flat, or falls for ever as the peak
    // grows. The record holds the first estimates within the bounds.
    clamp_params(outcome.params.data());
    outcome.final_value = objective(outcome.params);
  } else {
    outcome.fitted = true;
    auto evaluate = [&objective](float* p) { return objective(p); };
    const minimize::MinimizerHooks hooks{pause, outcome.tally};
    int iterations = 0;
    minimize::dfpmin(outcome.params.data(), kCount, kTolerance, iterations, outcome.final_value,
                     evaluate, hooks);
  }
  outcome.evaluations = objective.evaluations();
  return outcome;
}

void para(const EventSeries& series, int event_number, files::ResultFile& result,
          FunctionRef<void(std::string_view)> pause) {
  const FitOutcome outcome = fit_event(series, pause);
  const ModelParams& p = outcome.params;
  result.write_result_record(event_number, p[0], p[1], p[2], float(double(p[3]) / 100.0));
}

}  // namespace stormfit::model
