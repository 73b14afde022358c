#pragma once
// UTC calendar arithmetic on a count of days since 1970-01-01, for the quest
// periods: the date, the ISO-8601 week and the two keys built from them.
// Pure integer arithmetic, so no time zone or locale of the machine can
// move a quest into another day.
#include <cstdint>
#include <string>

namespace qm::quests {

inline constexpr std::int64_t kDayMs = 86'400'000;
inline constexpr std::int64_t kWeekMs = 7 * kDayMs;

struct CivilDate {
  std::int64_t year = 1970;
  int month = 1;  // 1..12
  int day = 1;    // 1..31
};

struct IsoWeek {
  std::int64_t year = 1970;  // the week-numbering year
  int week = 1;              // 1..53
};

CivilDate civil_from_days(std::int64_t days);
std::int64_t days_from_civil(std::int64_t year, int month, int day);

// Monday is 0 (1970-01-01 was a Thursday).
int weekday_monday0(std::int64_t days);

// Weeks start on Monday; week 1 holds the year's first Thursday, so every
// week belongs to the year of its Thursday.
IsoWeek iso_week_from_days(std::int64_t days);

// "2026-12-14" and "2026-W51".
std::string daily_key(std::int64_t days);
std::string weekly_key(std::int64_t days);

}  // namespace qm::quests
