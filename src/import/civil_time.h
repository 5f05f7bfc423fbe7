#pragma once

#include <optional>
#include <string>
#include <string_view>

// Calendar arithmetic on the proleptic Gregorian calendar, and fixed
// offsets from UTC. Times are whole seconds counted from 1970-01-01 00:00
// of some clock; days are counted from 1970-01-01 (day 0).
namespace stormfit::import {

inline constexpr long long kSecondsPerDay = 86400;
inline constexpr long long kSecondsPerQuarterHour = 900;
inline constexpr int kQuarterHoursPerDay = 96;

// Division rounding toward minus infinity, for times before 1970.
constexpr long long floor_div(long long a, long long b) {
  const long long q = a / b;
  return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

struct CivilDate {
  int year = 1970;
  int month = 1;  // 1 to 12
  int day = 1;    // 1 to the month's length
};

bool is_leap_year(int year);
int days_in_month(int year, int month);
long long days_from_civil(const CivilDate& date);
CivilDate civil_from_days(long long days);

// "YYYY-MM-DD" of a day number.
std::string format_date(long long days);
// A day number from "YYYY-MM-DD"; nothing for any other text or an
// impossible date.
std::optional<long long> parse_date(std::string_view text);

// "HH:MM" of a time of day given in seconds from midnight (0 to 86400).
std::string format_clock(long long seconds_of_day);

// An offset from UTC in seconds east: "+01:00", "-05:00", "+0530", "+01",
// "Z" or "UTC" (zero). At most 18 hours; nothing for any other text.
std::optional<int> parse_utc_offset(std::string_view text);
// "+01:00", "-05:00", "+00:00".
std::string format_utc_offset(int seconds);

}  // namespace stormfit::import
