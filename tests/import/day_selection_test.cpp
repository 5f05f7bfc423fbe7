#include "import/day_selection.h"

#include <gtest/gtest.h>

namespace stormfit::import {
namespace {

constexpr long long kDay = kSecondsPerDay;
constexpr long long kQuarter = kSecondsPerQuarterHour;

// Seven days: a storm, a dry day, a trace, a storm with a missing value,
// a day outside the period, and two storms in a row.
QuarterHours week() {
  QuarterHours rain;
  rain.add(0 * kDay + 40 * kQuarter, 0 * kDay + 41 * kQuarter, 1.234);
  rain.add(0 * kDay + 41 * kQuarter, 0 * kDay + 42 * kQuarter, 0.006);
  rain.add(1 * kDay, 1 * kDay + kQuarter, 0.0);
  rain.add(2 * kDay + 3 * kQuarter, 2 * kDay + 4 * kQuarter, 0.004);
  rain.add(3 * kDay + 10 * kQuarter, 3 * kDay + 11 * kQuarter, 5.0);
  rain.mark_missing(3 * kDay + 20 * kQuarter, 3 * kDay + 21 * kQuarter);
  rain.add(4 * kDay + 95 * kQuarter, 5 * kDay + kQuarter, 2.0);  // half an hour across midnight
  rain.add(6 * kDay, 6 * kDay + kQuarter, 9.0);
  return rain;
}

TEST(DaySelection, DaysWrittenAndLeftOutWithTheirDepths) {
  const DaySelection s = select_days(week(), Units::Millimetres, Units::Millimetres, false, 0, 5);
  ASSERT_EQ(s.written.size(), 3u);
  EXPECT_EQ(s.written[0].day, 0);
  EXPECT_EQ(s.written[0].values[40], 123);
  EXPECT_EQ(s.written[0].values[41], 1);
  EXPECT_EQ(s.written[1].day, 4);
  EXPECT_EQ(s.written[1].values[95], 100);
  EXPECT_EQ(s.written[2].day, 5);
  EXPECT_EQ(s.written[2].values[0], 100);
  EXPECT_EQ(s.days_read, 6);
  EXPECT_EQ(s.outside_period, 1);
  EXPECT_EQ(s.dry, 1);
  EXPECT_EQ(s.trace_only, 1);
  EXPECT_EQ(s.partial_left_out, 1);
  EXPECT_EQ(s.partial_written, 0);
  EXPECT_DOUBLE_EQ(s.depth_written, 1.234 + 0.006 + 2.0);
  EXPECT_DOUBLE_EQ(s.depth_left_out, 0.004 + 5.0);
  EXPECT_EQ(s.depth_out, 123 + 1 + 100 + 100);
  EXPECT_EQ(s.rain_quarter_hours, 4);
  EXPECT_EQ(s.largest, 123);
  EXPECT_EQ(s.largest_day, 0);
  EXPECT_EQ(s.largest_quarter_hour, 41);
}

TEST(DaySelection, KeepPartialAndUnitsWritten) {
  const DaySelection s = select_days(week(), Units::Millimetres, Units::Inches, true, {}, {});
  // In inches the first day's 1.234 mm is 0.05 and its 0.006 mm a trace.
  ASSERT_EQ(s.written.size(), 5u);
  EXPECT_EQ(s.written[0].values[40], 5);
  EXPECT_EQ(s.written[0].values[41], 0);
  EXPECT_TRUE(s.written[1].partial);
  EXPECT_EQ(s.written[1].day, 3);
  EXPECT_EQ(s.written[1].values[10], 20);  // 5 mm is 0.197 in
  EXPECT_EQ(s.partial_written, 1);
  EXPECT_EQ(s.partial_left_out, 0);
  EXPECT_EQ(s.largest, 35);  // 9 mm
  EXPECT_EQ(s.largest_day, 6);
  EXPECT_EQ(s.largest_quarter_hour, 1);
}

}  // namespace
}  // namespace stormfit::import
