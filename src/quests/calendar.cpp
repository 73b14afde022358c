/*
 * Converts between day counts, civil dates and ISO weeks, and formats the period keys from the
 * results. The two date conversions are inverses and must keep the same epoch offset and
 * March-based year. The week calculation rests on both of them and on the weekday.
 */
#include "quests/calendar.h"

#include <fmt/format.h>

namespace qm::quests {
namespace {

// Floor division, for days before 1970 as well.
constexpr std::int64_t floor_div(std::int64_t a, std::int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

}  // namespace

// The proleptic Gregorian calendar counted in 400-year eras of 146,097
// days, with the year starting on 1 March so that the leap day falls last.
CivilDate civil_from_days(std::int64_t days) {
  // Moves day 0 from 1970-01-01 to 0000-03-01. Day 0 becomes 719,468, which is era 4, day of era
  // 135,080.
  const std::int64_t z = days + 719'468;
  const std::int64_t era = floor_div(z, 146'097);
  const std::int64_t day_of_era = z - era * 146'097;
  // Takes out the leap days before dividing by 365: 135,080 - 92 + 3 - 0 gives year 369 of the
  // era.
  const std::int64_t year_of_era = (day_of_era - day_of_era / 1460 + day_of_era / 36'524 - day_of_era / 146'096) / 365;
  const std::int64_t day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  // Five months from March span 153 days. Day of year 306 gives month 10, January, so the year
  // goes up by one to 1970.
  const std::int64_t shifted_month = (5 * day_of_year + 2) / 153;  // 0 = March
  CivilDate date;
  date.day = static_cast<int>(day_of_year - (153 * shifted_month + 2) / 5 + 1);
  date.month = static_cast<int>(shifted_month < 10 ? shifted_month + 3 : shifted_month - 9);
  date.year = year_of_era + era * 400 + (date.month <= 2 ? 1 : 0);
  return date;
}

std::int64_t days_from_civil(std::int64_t year, int month, int day) {
  const std::int64_t y = year - (month <= 2 ? 1 : 0);
  const std::int64_t era = floor_div(y, 400);
  const std::int64_t year_of_era = y - era * 400;
  const std::int64_t shifted_month = month > 2 ? month - 3 : month + 9;
  const std::int64_t day_of_year = (153 * shifted_month + 2) / 5 + day - 1;
  const std::int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146'097 + day_of_era - 719'468;
}

// Floor division keeps the result in 0..6 before 1970 too: day 0 gives 3, day -4 gives 6.
int weekday_monday0(std::int64_t days) { return static_cast<int>(days + 3 - floor_div(days + 3, 7) * 7); }

IsoWeek iso_week_from_days(std::int64_t days) {
  // The Thursday of the same week decides the year: Friday 2027-01-01 goes back to 2026-12-31,
  // hence 2026-W53.
  const std::int64_t thursday = days - weekday_monday0(days) + 3;
  IsoWeek week;
  week.year = civil_from_days(thursday).year;
  week.week = static_cast<int>((thursday - days_from_civil(week.year, 1, 1)) / 7 + 1);
  return week;
}

std::string daily_key(std::int64_t days) {
  CivilDate date = civil_from_days(days);
  return fmt::format("{:04}-{:02}-{:02}", date.year, date.month, date.day);
}

std::string weekly_key(std::int64_t days) {
  IsoWeek week = iso_week_from_days(days);
  return fmt::format("{:04}-W{:02}", week.year, week.week);
}

}  // namespace qm::quests
