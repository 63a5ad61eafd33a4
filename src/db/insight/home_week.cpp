/*
 * Sums up seven days of blood pressure readings into counts per day, averages and a status. The
 * readings may come in any order: each is matched to a day by the date text in its stored time,
 * and to a session by its hour. A first pass fills the day counts, which decide the day to leave
 * out; only then can a second pass add up the readings that remain. Averages are worked out in
 * whole tenths and turned into doubles last.
 */
#include "db/insight/home_week.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "util/calendar_date.h"

namespace db::insight {
namespace {

constexpr int kWeekDays = 7;

enum class Session { morning, evening, other };

/// The session of a stored time "YYYY-MM-DDTHH:MM:SS", read from its wall-clock hours as text.
Session session_of(std::string_view taken_at) {
    // Ten characters of date, the 'T' and eight of time make 19; a shorter text belongs to no
    // session.
    if (taken_at.size() < 19) return Session::other;
    const std::string_view time = taken_at.substr(11, 8);
    // Text order equals clock order because the times are zero-padded; 12:00:00 to 17:59:59 and
    // the hours before 04:00:00 fall through.
    if (time >= "04:00:00" && time <= "11:59:59") return Session::morning;
    if (time >= "18:00:00" && time <= "23:59:59") return Session::evening;
    return Session::other;
}

/// Sums kept as integers, so that a mean is rounded on its exact decimal value.
struct Sums {
    std::int64_t count = 0, systolic = 0, diastolic = 0, pulse = 0, pulse_count = 0;

    void add(const WeekReading& reading) {
        ++count;
        systolic += reading.systolic;
        diastolic += reading.diastolic;
        // A reading without a pulse would pull the mean towards 0.
        if (reading.pulse == 0) return;
        pulse += reading.pulse;
        ++pulse_count;
    }
};

/// The mean in tenths, halves away from zero.
std::int64_t mean_tenths(std::int64_t sum, std::int64_t count) {
    // Adding half the divisor before the integer division rounds halves up: 539 over 4 is 134.75,
    // and (10780 + 4) / 8 gives 1348, shown as 134.8. `count` must not be 0, which the callers
    // check first.
    const std::int64_t magnitude = (std::abs(sum) * 20 + count) / (2 * count);
    return sum < 0 ? -magnitude : magnitude;
}

double tenths_value(std::int64_t tenths) { return static_cast<double>(tenths) / 10.0; }

Means means_of(const Sums& sums) {
    Means means{tenths_value(mean_tenths(sums.systolic, sums.count)),
                tenths_value(mean_tenths(sums.diastolic, sums.count)), std::nullopt, sums.pulse_count};
    if (sums.pulse_count > 0) means.pulse = tenths_value(mean_tenths(sums.pulse, sums.pulse_count));
    return means;
}

std::optional<SessionMeans> session_means(const Sums& sums) {
    if (sums.count == 0) return std::nullopt;
    return SessionMeans{sums.count, means_of(sums)};
}

/// Judged on the rounded means, so that the status never contradicts the figures shown beside it.
HomeStatus status_of(const Sums& used, std::int64_t days) {
    if (used.count < kMinimumReadings || days < kMinimumDays) return HomeStatus::insufficient;
    // Either mean at its threshold is enough. A systolic sum of 2699 over 20 readings is 134.95,
    // which rounds to 1350 tenths and so counts as high.
    const bool high = mean_tenths(used.systolic, used.count) >= kHomeThresholdSystolic * 10 ||
                      mean_tenths(used.diastolic, used.count) >= kHomeThresholdDiastolic * 10;
    return high ? HomeStatus::high : HomeStatus::normal;
}

/// The seven dates ending on `end`, oldest first.
std::vector<DayCounts> week_days(std::chrono::year_month_day end) {
    const std::chrono::sys_days last{end};
    std::vector<DayCounts> days;
    for (int offset = kWeekDays - 1; offset >= 0; --offset)
        days.push_back({util::iso_date(last - std::chrono::days{offset}), 0, 0, 0});
    return days;
}

}  // namespace

WeekPeriod week_period(std::chrono::year_month_day end) {
    const auto days = week_days(end);
    return {days.front().date, days.back().date};
}

HomeWeek summarize_home_week(std::chrono::year_month_day end, std::span<const WeekReading> readings) {
    HomeWeek week;
    week.days = week_days(end);
    week.period_start = week.days.front().date;
    week.period_end = week.days.back().date;

    // Null for a date outside the week. The pointers lead into `week.days`, so the vector must not
    // grow or shrink after this.
    const auto day_of = [&](const WeekReading& reading) -> DayCounts* {
        const std::string_view date = std::string_view(reading.taken_at).substr(0, 10);
        const auto it = std::ranges::find(week.days, date, &DayCounts::date);
        return it == week.days.end() ? nullptr : &*it;
    };
    for (const WeekReading& reading : readings) {
        DayCounts* day = day_of(reading);
        if (day == nullptr) continue;
        ++day->readings;
        const Session session = session_of(reading.taken_at);
        if (session == Session::morning) ++day->morning;
        if (session == Session::evening) ++day->evening;
    }

    // Counted before the early return, so a week without session readings still reports these;
    // those of the excluded day count here too.
    week.outside_sessions = std::ranges::count_if(readings, [&](const WeekReading& reading) {
        return day_of(reading) != nullptr && session_of(reading.taken_at) == Session::other;
    });
    const auto measured = [](const DayCounts& day) { return day.morning + day.evening > 0; };
    const auto first_measured = std::ranges::find_if(week.days, measured);
    if (first_measured == week.days.end()) return week;
    week.excluded_day = first_measured->date;
    // A day with readings only at other hours is neither the excluded day nor a used one.
    week.days_used = std::ranges::count_if(first_measured + 1, week.days.end(), measured);

    Sums used, morning, evening;
    for (const WeekReading& reading : readings) {
        const DayCounts* day = day_of(reading);
        const Session session = session_of(reading.taken_at);
        if (day == nullptr || day == &*first_measured || session == Session::other) continue;
        used.add(reading);
        (session == Session::morning ? morning : evening).add(reading);
    }
    week.readings_used = used.count;
    if (used.count > 0) week.average = means_of(used);
    week.morning = session_means(morning);
    week.evening = session_means(evening);
    week.status = status_of(used, week.days_used);
    return week;
}

}  // namespace db::insight
