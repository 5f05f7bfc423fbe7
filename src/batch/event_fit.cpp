#include "batch/event_fit.h"

#include <cfenv>
#include <string_view>

#include "model/para.h"

namespace stormfit::batch {

namespace {

constexpr int kTrappedExceptions = FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW;

}  // namespace

EventFit fit_amounts(const EventSeries& amounts) {
  std::feclearexcept(FE_ALL_EXCEPT);
  // Value fields carry two implied decimals; the fit works in hundredths.
  EventSeries series;
  for (int k = 0; k < kIntervals; ++k)
    series[k] = static_cast<float>(static_cast<double>(amounts[k]) * 100.0);
  EventFit fit;
  // An amount beyond the single range once scaled stops the interactive
  // program here, before the fit.
  fit.raised = std::fetestexcept(kTrappedExceptions);
  if (fit.raised != 0) return fit;

  // Nobody answers a pause here: the minimizer has already tallied it.
  auto no_pause = [](std::string_view) {};
  const model::FitOutcome outcome = model::fit_event(series, no_pause);

  fit.params = outcome.params;
  fit.peak = static_cast<float>(static_cast<double>(outcome.params[3]) / 100.0);
  fit.observed_total = static_cast<float>(static_cast<double>(outcome.observed_total) / 100.0);
  fit.final_value = outcome.final_value;
  fit.evaluations = outcome.evaluations;
  fit.tally = outcome.tally;
  fit.fitted = outcome.fitted;
  fit.raised = std::fetestexcept(kTrappedExceptions);
  return fit;
}

std::string describe_raised(int raised) {
  // A division by zero or an overflow yields an infinity, which later gives
  // invalid operations; so either of them came first when both kinds are set.
  if (raised & FE_DIVBYZERO) return "run-time error M6103: MATH - floating-point error: divide by zero";
  if (raised & FE_OVERFLOW) return "run-time error M6104: MATH - floating-point error: overflow";
  return "run-time error M6101: MATH - floating-point error: invalid";
}

bool flagged(const EventFit& fit) {
  return fit.tally.dfpmin_pass_limit || fit.tally.brent_pass_limits > 0 ||
         fit.tally.lines_given_up > 0;
}

}  // namespace stormfit::batch
