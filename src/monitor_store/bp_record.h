#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace monitor_store {

/// One reading as a monitor stored it, whichever protocol brought it; `taken_at` is the
/// monitor's own wall-clock time.
struct BpRecord {
    std::string taken_at;  // YYYY-MM-DDTHH:MM:SS, no zone
    std::uint16_t systolic = 0;
    std::uint16_t diastolic = 0;
    std::uint16_t pulse = 0;  // 0: the monitor measured none

    bool operator==(const BpRecord&) const = default;
};

/// The readings a monitor's records made, and how many records were refused for a date that
/// does not exist.
struct MonitorRecords {
    std::vector<BpRecord> readings;
    std::uint64_t impossible_dates = 0;
};

/// Why a monitor's record makes no reading. Only an impossible date is told to the user: a
/// monitor's clock set to a day that does not exist is something they can mend.
enum class NoReading { unusable, impossible_date };

/// The 31st of a thirty-day month or 29 February of a common year is stored by some monitors; such a
/// time sorts among real ones but no calendar, week or report can place it.
inline bool is_calendar_date(int year, unsigned month, unsigned day) {
    return std::chrono::year_month_day{std::chrono::year{year}, std::chrono::month{month}, std::chrono::day{day}}.ok();
}

}  // namespace monitor_store
