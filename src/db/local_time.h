#pragma once

#include <expected>
#include <string>

namespace db {

/// The computer's local wall-clock time as SQLite's 'localtime' sees it (so TZ governs it),
/// which is the time a monitor's clock is set to.
struct LocalTime {
    int year = 0;
    int month = 0;  // 1-12
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int weekday = 0;  // 0 = Sunday
};

/// Asked of a private in-memory database, so no store is needed.
std::expected<LocalTime, std::string> local_time_now();

}  // namespace db
