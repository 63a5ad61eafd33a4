#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace db {

struct LatestReading {
    std::string taken_at;
    std::int64_t systolic = 0;
    std::int64_t diastolic = 0;
    std::optional<std::int64_t> pulse;  // none: the monitor measured none
    std::string device_identifier;      // the device's name when it has one
    std::string source;                 // "monitor" or "manual"
};

/// A reading of the person view: the latest reading's members, then what identifies and annotates it.
struct PersonReading : LatestReading {
    std::int64_t reading_id = 0;
    std::optional<std::string> note;
};

struct Avg7 {
    double systolic = 0;
    double diastolic = 0;
    std::optional<double> pulse;  // of the `pulse_count` readings that have one
    std::int64_t count = 0;
    std::int64_t pulse_count = 0;
};

struct HomeCard {
    std::int64_t person_id = 0;
    std::string person_name;
    std::optional<LatestReading> latest;
    std::optional<Avg7> avg7;
    std::optional<std::string> last_sync_attempt_at;
    std::optional<std::string> last_sync_success_at;
    std::optional<std::string> last_error_code;
};

/// The cards query itself, for benchmarks that measure it apart from opening and reading rows.
extern const std::string_view kHomeCardsQuery;

/// One card per active person, ordered by name byte-wise. "DB_NOT_FOUND" before the file exists.
std::expected<std::vector<HomeCard>, std::string> get_home_cards();

/// The person's readings at most `days` days before their latest one, newest first,
/// at most `limit` rows (negative: no limit).
std::expected<std::vector<PersonReading>, std::string> get_person_readings(std::int64_t person_id, std::int64_t days,
                                                                           std::int64_t limit);

}  // namespace db
