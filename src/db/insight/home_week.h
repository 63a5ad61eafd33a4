#pragma once

// The home-measurement week as hypertension guidelines read it (ESH 2021 practice guidelines,
// AHA 2019 statement): seven days of morning and evening readings before a visit, the first day
// left out, the rest averaged and compared with the home threshold. Readings at other times of day
// are not what the protocol asks for and count in no figure. Pure rules: no store, no clock.

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace db::insight {

inline constexpr std::int64_t kHomeThresholdSystolic = 135;
inline constexpr std::int64_t kHomeThresholdDiastolic = 85;
/// Fewer remaining readings, or readings on fewer remaining days, give no average to rely on.
inline constexpr std::int64_t kMinimumReadings = 12;
inline constexpr std::int64_t kMinimumDays = 3;

/// What the rules read of a reading; `taken_at` is the monitor's wall-clock time as stored.
struct WeekReading {
    std::string taken_at;
    std::int64_t systolic = 0;
    std::int64_t diastolic = 0;
    std::int64_t pulse = 0;  // 0: none measured
};

/// Means rounded to one decimal; the pulse's of the `pulse_count` readings that have one.
struct Means {
    double systolic = 0;
    double diastolic = 0;
    std::optional<double> pulse;
    std::int64_t pulse_count = 0;
};

struct SessionMeans {
    std::int64_t count = 0;
    Means means;
};

enum class HomeStatus { insufficient, high, normal };

/// One date of the week: all its readings, and those of its morning and evening sessions.
struct DayCounts {
    std::string date;
    std::int64_t readings = 0;
    std::int64_t morning = 0;
    std::int64_t evening = 0;
};

struct HomeWeek {
    std::string period_start;
    std::string period_end;
    std::optional<std::string> excluded_day;  // the first date with session readings, left out of every figure
    std::int64_t readings_used = 0;
    std::int64_t days_used = 0;
    std::int64_t outside_sessions = 0;  // the week's readings taken neither morning nor evening
    std::optional<Means> average;
    std::optional<SessionMeans> morning;  // 04:00:00 to 11:59:59
    std::optional<SessionMeans> evening;  // 18:00:00 to 23:59:59
    HomeStatus status = HomeStatus::insufficient;
    std::vector<DayCounts> days;  // the seven dates, oldest first
};

struct WeekPeriod {
    std::string first_date;
    std::string last_date;
};

/// The seven calendar days ending on `end`.
WeekPeriod week_period(std::chrono::year_month_day end);

/// The week ending on `end`; readings dated outside it are ignored.
HomeWeek summarize_home_week(std::chrono::year_month_day end, std::span<const WeekReading> readings);

}  // namespace db::insight
