#include "import/quarter_hours.h"

#include <map>
#include <set>
#include <utility>

#include <gtest/gtest.h>

namespace stormfit::import {
namespace {

constexpr long long kDay = kSecondsPerDay;
constexpr long long kQuarter = kSecondsPerQuarterHour;
constexpr long long kMinute = 60;

// Expected amounts by (day, quarter-hour 1 to 96); every other is zero.
using Expected = std::map<std::pair<long long, int>, double>;

void expect_amounts(const QuarterHours& rain, const Expected& expected, const char* shows) {
  for (const auto& [day, day_rain] : rain.days()) {
    for (int k = 1; k <= kQuarterHoursPerDay; ++k) {
      const auto it = expected.find({day, k});
      EXPECT_EQ(day_rain.amounts[k - 1], it == expected.end() ? 0.0 : it->second)
          << shows << ": day " << day << ", quarter-hour " << k;
    }
  }
  // The days present are exactly those the expected amounts fall on.
  std::set<long long> days, expected_days;
  for (const auto& [day, day_rain] : rain.days()) days.insert(day);
  for (const auto& [where, amount] : expected) expected_days.insert(where.first);
  EXPECT_EQ(days, expected_days) << shows;
}

TEST(QuarterHours, SpansAreSpreadInProportionToOverlap) {
  struct Case {
    const char* shows;
    long long start, end;
    double amount;
    Expected expected;
  };
  const Case cases[] = {
      {"a 5-minute span lies in one quarter-hour", 10 * kMinute, 15 * kMinute, 0.7, {{{0, 1}, 0.7}}},
      {"a span starting on a boundary belongs after it", kQuarter, kQuarter + 5 * kMinute, 0.3,
       {{{0, 2}, 0.3}}},
      {"a span ending at midnight is the day's last quarter-hour", kDay - kQuarter, kDay, 1.0,
       {{{0, 96}, 1.0}}},
      {"an hour gives a quarter to each quarter-hour", 2 * 3600, 3 * 3600, 2.0,
       {{{0, 9}, 0.5}, {{0, 10}, 0.5}, {{0, 11}, 0.5}, {{0, 12}, 0.5}}},
      {"a 10-minute span across a boundary is halved", 10 * kMinute, 20 * kMinute, 1.0,
       {{{0, 1}, 0.5}, {{0, 2}, 0.5}}},
      {"a breakpoint span across midnight splits between the days", kDay - 5 * kMinute, kDay + 10 * kMinute,
       0.3, {{{0, 96}, 0.3 * 300.0 / 900.0}, {{1, 1}, 0.3 * 600.0 / 900.0}}},
      {"a span of no length is the second at its start", 3 * kQuarter, 3 * kQuarter, 0.2, {{{0, 4}, 0.2}}},
      {"before 1970 days count down", -kQuarter, 0, 0.4, {{{-1, 96}, 0.4}}},
  };
  for (const Case& c : cases) {
    QuarterHours rain;
    rain.add(c.start, c.end, c.amount);
    expect_amounts(rain, c.expected, c.shows);
  }
}

TEST(QuarterHours, AmountsAddUpInRecordOrder) {
  QuarterHours rain;
  for (int i = 0; i < 3; ++i) rain.add(i * 5 * kMinute, (i + 1) * 5 * kMinute, 0.1);
  rain.add(kQuarter, 2 * kQuarter, 0.0);
  expect_amounts(rain, {{{0, 1}, 0.1 + 0.1 + 0.1}}, "three 5-minute totals and a dry quarter-hour");
  EXPECT_EQ(rain.total_at(14 * kMinute), 0.1 + 0.1 + 0.1);
  EXPECT_EQ(rain.total_at(kQuarter), 0.0);
  EXPECT_EQ(rain.total_at(5 * kDay), 0.0);
}

TEST(QuarterHours, DrySpansAndMissingValuesCoverTheirDays) {
  QuarterHours rain;
  // A dry breakpoint span over three days, a missing hour across midnight,
  // and missing quarter-hours that start and that end at midnight.
  rain.add(kDay / 2, 3 * kDay + 1, 0.0);
  rain.mark_missing(5 * kDay - 1800, 5 * kDay + 1800);
  rain.mark_missing(7 * kDay, 7 * kDay + kQuarter);
  rain.mark_missing(9 * kDay - kQuarter, 9 * kDay);
  rain.add(9 * kDay, 9 * kDay + kQuarter, 1.0);
  std::map<long long, bool> missing;
  for (const auto& [day, day_rain] : rain.days()) missing[day] = day_rain.missing;
  const std::map<long long, bool> expected = {{0, false}, {1, false}, {2, false}, {3, false}, {4, true},
                                              {5, true},  {7, true},  {8, true},  {9, false}};
  EXPECT_EQ(missing, expected);
}

}  // namespace
}  // namespace stormfit::import
