#include "model/para.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>

namespace stormfit::model {
namespace {

EventSeries series_of(std::initializer_list<std::pair<int, float>> values) {
  EventSeries s{};
  for (auto [interval, value] : values) s[interval - 1] = value;
  return s;
}

TEST(FirstEstimates, Table) {
  struct Case {
    const char* what;
    EventSeries series;
    ModelParams expected;
  };
  EventSeries worked{};
  for (int k = 10; k <= 20; ++k) worked[k - 1] = 50;
  worked[13] = 240;  // interval 14
  worked[15] = 240;  // interval 16
  const Case cases[] = {
      {"worked example: equal peaks, the earlier sets the time", worked, {172.5f, 0.01f, 75, 240}},
      {"single interval k", series_of({{30, 5}}), {450 - 7.5f, 0.01f, 15, 5}},
      {"single interval 1: centre 7.5 (bounds raise it later)", series_of({{1, 5}}), {7.5f, 0.01f, 15, 5}},
      {"adjacent intervals", series_of({{30, 5}, {31, 6}}), {465 - 7.5f, 0.01f, 15, 6}},
      {"two apart", series_of({{30, 5}, {32, 6}}), {480 - 7.5f, 0.01f, 15, 6}},
      {"three apart", series_of({{30, 5}, {33, 6}}), {495 - 11.25f, 0.01f, 22.5f, 6}},
      {"negative values count for duration, never as peak",
       series_of({{5, -9.99f}, {40, 3}, {60, -1}}), {600 - 206.25f, 0.01f, 412.5f, 3}},
      {"peak in interval 1 with a long duration: centre 15", series_of({{1, 8}, {5, 1}}), {15, 0.01f, 30, 8}},
      {"all zero: no peak, least duration", EventSeries{}, {15, 0.01f, 15, 0}},
      {"all negative: no peak", series_of({{1, -1}, {96, -1}}), {15, 0.01f, 712.5f, 0}},
  };
  for (const Case& c : cases) EXPECT_EQ(first_estimates(c.series), c.expected) << c.what;
}

TEST(FitEvent, EventsWithNothingToFitGetTheBoundedFirstEstimates) {
  struct Case {
    const char* what;
    EventSeries series;
    ModelParams expected;
  };
  const Case cases[] = {
      {"all zero", EventSeries{}, {15, 0.01f, 15, 0.001f}},
      {"all negative", series_of({{1, -999}, {96, -999}}), {15, 0.01f, 712.5f, 0.001f}},
      {"values that cancel", series_of({{20, 200}, {21, -200}}), {292.5f, 0.01f, 15, 200}},
  };
  auto no_pause = [](std::string_view) { FAIL() << "no pause expected"; };
  for (const Case& c : cases) {
    const FitOutcome outcome = fit_event(c.series, no_pause);
    EXPECT_FALSE(outcome.fitted) << c.what;
    EXPECT_EQ(outcome.params, c.expected) << c.what;
  }
}

TEST(FitEvent, FitsAStormToItsVolume) {
  EventSeries s{};
  const float storm[] = {10, 40, 120, 240, 180, 90, 30, 10};
  for (int i = 0; i < 8; ++i) s[40 + i] = storm[i];
  int pauses = 0;
  auto count_pause = [&](std::string_view) { ++pauses; };
  const FitOutcome outcome = fit_event(s, count_pause);
  EXPECT_TRUE(outcome.fitted);
  EXPECT_EQ(pauses, 0);
  EXPECT_LT(outcome.final_value, 0.1f);  // percentage volume error
  EXPECT_GT(outcome.evaluations, 9);
  EXPECT_EQ(outcome.first_estimates, (ModelParams{633.75f, 0.01f, 52.5f, 240}));
}

}  // namespace
}  // namespace stormfit::model
