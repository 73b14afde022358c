/*
 * Checks the day arithmetic behind the quest keys, with a count of days since 1970-01-01 as the
 * common input. One test pins key texts around year ends, where the ISO week can belong to another
 * year than the date; the other compares the conversions with std::chrono day by day.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "quests/calendar.h"

namespace qm::quests {
namespace {

// Gives 0 for 1970-01-01 and negative counts for earlier dates.
std::int64_t day_of(int year, unsigned month, unsigned day) {
  using namespace std::chrono;
  return sys_days{std::chrono::year{year} / month / day}.time_since_epoch().count();
}

TEST(QuestCalendar, KeysOfTheDatesAroundYearEnds) {
  struct Case {
    int year;
    unsigned month, day;
    const char* daily;
    const char* weekly;
  };
  // 2027-01-01 is a Friday in the week that began on Monday 2026-12-28, so its daily key says 2027
  // while its weekly key stays at 2026-W53.
  for (const Case& c : {
           Case{2026, 12, 14, "2026-12-14", "2026-W51"},
           Case{2027, 1, 1, "2027-01-01", "2026-W53"},
           Case{2024, 12, 30, "2024-12-30", "2025-W01"},
           Case{2021, 1, 3, "2021-01-03", "2020-W53"},
           Case{2021, 1, 4, "2021-01-04", "2021-W01"},
           Case{2020, 2, 29, "2020-02-29", "2020-W09"},
           Case{2015, 12, 31, "2015-12-31", "2015-W53"},  // a Thursday start year
           Case{2016, 1, 3, "2016-01-03", "2015-W53"},
           Case{1970, 1, 1, "1970-01-01", "1970-W01"},
           Case{2004, 12, 31, "2004-12-31", "2004-W53"},  // a leap year starting on a Thursday
           Case{2020, 12, 31, "2020-12-31", "2020-W53"},  // a leap year starting on a Wednesday
       }) {
    std::int64_t days = day_of(c.year, c.month, c.day);
    EXPECT_EQ(daily_key(days), c.daily);
    EXPECT_EQ(weekly_key(days), c.weekly) << c.daily;
  }
}

// The standard library's calendar as the oracle, over every day of 1900 to
// 2400 (leap centuries included).
TEST(QuestCalendar, DatesAndWeekdaysAgreeWithTheStandardCalendar) {
  using namespace std::chrono;
  // The walk starts at negative counts, so rounding below zero is covered too. ASSERT stops at the
  // first bad day instead of reporting thousands.
  for (std::int64_t days = day_of(1900, 1, 1); days <= day_of(2400, 12, 31); ++days) {
    year_month_day expected{sys_days{std::chrono::days{days}}};
    CivilDate date = civil_from_days(days);
    ASSERT_EQ(date.year, static_cast<int>(expected.year())) << days;
    ASSERT_EQ(date.month, static_cast<int>(static_cast<unsigned>(expected.month()))) << days;
    ASSERT_EQ(date.day, static_cast<int>(static_cast<unsigned>(expected.day()))) << days;
    ASSERT_EQ(days_from_civil(date.year, date.month, date.day), days);
    // iso_encoding runs from Monday 1 to Sunday 7, hence the minus one.
    ASSERT_EQ(weekday_monday0(days), static_cast<int>(weekday{sys_days{std::chrono::days{days}}}.iso_encoding()) - 1);
    IsoWeek week = iso_week_from_days(days);
    ASSERT_GE(week.week, 1);
    ASSERT_LE(week.week, 53);
  }
}

}  // namespace
}  // namespace qm::quests
