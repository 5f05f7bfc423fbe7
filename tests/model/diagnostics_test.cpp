// The diagnostics of a fit on small hand-made events whose values are known.

#include "model/diagnostics.h"

#include <gtest/gtest.h>

#include <cmath>

#include "model/para.h"

namespace stormfit::model {
namespace {

// A pulse made by the model itself, in the event file's units: its
// amounts are the model's own for `params`, rounded to single as a file
// would hold them; the model's floor (1e-17 here) is a dry quarter-hour.
EventSeries pulse_of(const ModelParams& params) {
  const std::array<double, kIntervals> model = model_amounts(params);
  EventSeries amounts;
  // The cut at 1e-12 lies between the floor and any amount that matters, so a floored quarter-hour
  // becomes an exact 0 and not a trace of rain.
  for (int k = 0; k < kIntervals; ++k) amounts[k] = model[k] < 1e-12 ? 0.0f : float(model[k]);
  return amounts;
}

// The amounts differ from the model only by the rounding to single and by the floor turned into 0,
// so the errors are tiny but need not be 0, and the checks use tolerances. The optional fields are
// asserted to hold a value before they are read.
TEST(Diagnostics, APerfectPulse) {
  const ModelParams params = {600.0f, 0.2f, 120.0f, 250.0f};
  const EventSeries amounts = pulse_of(params);
  const Diagnostics d = diagnose(amounts, params, true);
  EXPECT_LT(d.rmse, 1e-6);
  ASSERT_TRUE(d.nse);
  EXPECT_NEAR(*d.nse, 1.0, 1e-12);
  ASSERT_TRUE(d.total_error_percent);
  EXPECT_NEAR(*d.total_error_percent, 0.0, 1e-5);
  ASSERT_TRUE(d.rain_in_pulse_percent);
  EXPECT_GT(*d.rain_in_pulse_percent, 80.0);
  EXPECT_FALSE(d.at_bound);
  EXPECT_FALSE(d.poor_shape);
  EXPECT_FALSE(d.rain_at_day_start);
  EXPECT_FALSE(d.rain_at_day_end);
}

// The model's volume is close to the 16 units of rain (4 quarter-hours of 4 units), so the total
// alone would look good; rmse, nse and the share of rain in the pulse must show the misplacement.
// The expected total and squared error are summed here from model_amounts, in the same interval
// order.
TEST(Diagnostics, KnownValuesOfAShiftedPulse) {
  // The model placed away from the rain: every amount of rain is outside the pulse.
  const ModelParams params = {300.0f, 0.01f, 60.0f, 400.0f};  // 4 units in quarter-hours 21..24
  const std::array<double, kIntervals> model = model_amounts(params);
  EventSeries amounts{};
  amounts[59] = 8.0f;  // quarter-hour 60
  amounts[60] = 8.0f;
  double total = 0, squared = 0;
  for (int k = 0; k < kIntervals; ++k) {
    total += model[k];
    squared += (model[k] - amounts[k]) * (model[k] - amounts[k]);
  }
  const Diagnostics d = diagnose(amounts, params, true);
  EXPECT_DOUBLE_EQ(d.model_total, total);
  EXPECT_DOUBLE_EQ(*d.total_error_percent, 100.0 * (total - 16.0) / 16.0);
  EXPECT_DOUBLE_EQ(d.rmse, std::sqrt(squared / 96));
  // The mean is 16 / 96 = 0.1667, and the spread about it is 2 * 61.36 + 94 * 0.0278 = 125.3. The
  // two wet quarter-hours, where the model is almost 0, already add about 128 to the squared
  // error, so nse is below 0 and the shape counts as poor.
  const double mean = 16.0 / 96;
  const double spread = 2 * (8 - mean) * (8 - mean) + 94 * mean * mean;
  EXPECT_NEAR(*d.nse, 1 - squared / spread, 1e-12);
  EXPECT_EQ(*d.rain_in_pulse_percent, 0.0);
  EXPECT_TRUE(d.poor_shape);
  EXPECT_TRUE(d.at_bound);  // the dispersion is on its lower bound
}

// Nse divides by the spread of the amounts about their mean, which is 0 on a dry day and in steady
// rain alike, so it stays empty on both. The percentages divide by the day's rain: they are empty
// on the dry day, while the steady day has a share in the pulse.
TEST(Diagnostics, FlatDaysHaveNoNse) {
  const ModelParams params = {600.0f, 0.2f, 120.0f, 250.0f};
  EventSeries wet;
  wet.fill(0.3f);
  const Diagnostics dry = diagnose(EventSeries{}, params, false);
  EXPECT_FALSE(dry.nse);
  EXPECT_FALSE(dry.total_error_percent);
  EXPECT_FALSE(dry.rain_in_pulse_percent);
  EXPECT_FALSE(dry.poor_shape);
  const Diagnostics steady = diagnose(wet, params, true);
  EXPECT_FALSE(steady.nse);
  ASSERT_TRUE(steady.rain_in_pulse_percent);
  EXPECT_TRUE(steady.rain_at_day_start);
  EXPECT_TRUE(steady.rain_at_day_end);
}

// The edge flags follow from the amounts and at_bound from the parameters, so each row changes one
// thing and expects the other flags to stay false. The last row puts the peak at 0.001, the lower
// limit of the clamping, which is not reported as a bound.
TEST(Diagnostics, FlagsOfTheDaysEdgesAndTheBounds) {
  struct Case {
    const char* what;
    int wet_interval;
    ModelParams params;
    bool start, end, at_bound;
  };
  const Case cases[] = {
      {"rain in quarter-hour 1", 1, {600, 0.2f, 120, 250}, true, false, false},
      {"rain in quarter-hour 96", 96, {600, 0.2f, 120, 250}, false, true, false},
      {"centre on its lower bound", 40, {15, 0.2f, 120, 250}, false, false, true},
      {"centre on its upper bound", 40, {1440, 0.2f, 120, 250}, false, false, true},
      {"dispersion on its upper bound", 40, {600, 1, 120, 250}, false, false, true},
      {"duration on its lower bound", 40, {600, 0.2f, 15, 250}, false, false, true},
      {"duration on its upper bound", 40, {600, 0.2f, 1440, 250}, false, false, true},
      {"the peak has no bound to sit on", 40, {600, 0.2f, 120, 0.001f}, false, false, false},
  };
  for (const Case& c : cases) {
    EventSeries amounts{};
    // wet_interval counts from 1, the array from 0.
    amounts[c.wet_interval - 1] = 1.5f;
    const Diagnostics d = diagnose(amounts, c.params, true);
    EXPECT_EQ(d.rain_at_day_start, c.start) << c.what;
    EXPECT_EQ(d.rain_at_day_end, c.end) << c.what;
    EXPECT_EQ(d.at_bound, c.at_bound) << c.what;
    // Parameters that do not come from a fit leave at_bound false, even in the rows where one of
    // them is on a limit.
    EXPECT_FALSE(diagnose(amounts, c.params, false).at_bound) << c.what << ": not a fit";
  }
}

// The diagnostics of a fit carry the summary's single-precision model total, so the two agree
// exactly. A separate call of diagnose makes its own total, so the percentage derived from it gets
// a tolerance, while the fields that compare interval by interval must be equal.
TEST(Diagnostics, EveryFitCarriesThemWithTheModelTotalOfTheSummary) {
  EventSeries amounts{};
  const float storm[] = {0.1f, 0.4f, 1.2f, 2.4f, 1.8f, 0.9f, 0.3f, 0.1f};
  for (int i = 0; i < 8; ++i) amounts[40 + i] = storm[i];
  const FitSummary fit = fit_amounts(amounts, [](std::string_view) {});
  ASSERT_TRUE(fit.fitted());
  const Diagnostics again = diagnose(amounts, fit.params, true);
  EXPECT_EQ(fit.diagnostics.model_total, double(fit.model_total));
  EXPECT_EQ(fit.diagnostics.rmse, again.rmse);
  EXPECT_EQ(fit.diagnostics.nse, again.nse);
  EXPECT_EQ(fit.diagnostics.rain_in_pulse_percent, again.rain_in_pulse_percent);
  EXPECT_EQ(fit.diagnostics.at_bound, again.at_bound);
  EXPECT_NEAR(*fit.diagnostics.total_error_percent, *again.total_error_percent, 1e-4);
}

}  // namespace
}  // namespace stormfit::model
