/*
 * Turns the newest synchronisation runs into nested JSON: one query walks the runs, and for each
 * run a second query on the same connection collects its devices. The first database error ends
 * the whole read, so a caller gets either the full history or an error text, not a partial list.
 * People are written through the redaction's aliases, while free text such as an error message is
 * copied as stored and still needs the redaction applied to it.
 */
#include "diagnose/sync_history.h"

#include "db/statement.h"

namespace diagnose {
namespace {

using nlohmann::ordered_json;

// Keeps a NULL column as JSON null, so a run that has not ended differs from one with an empty
// text or a zero.
ordered_json optional_json(const auto& value) { return value ? ordered_json(*value) : ordered_json(nullptr); }

// The column numbers read below follow the order of the SELECT list, so both must change together.
// The inner join leaves out a row whose device is no longer in the devices table.
std::expected<ordered_json, std::string> device_rows(db::Connection& connection, const Redaction& redaction,
                                                     std::int64_t run_id) {
    // The duration is in whole seconds: 10:00:05 to 10:00:47 gives 42. With no end time the
    // subtraction yields NULL, which becomes a null duration.
    auto statement = db::query(
        connection,
        "SELECT d.device_identifier, d.person_id, r.status, r.started_at, r.ended_at, "
        "CAST(strftime('%s', r.ended_at) - strftime('%s', r.started_at) AS INTEGER), r.error_step, r.error_code, "
        "r.error_message, r.new_readings "
        "FROM sync_run_devices r JOIN devices d ON d.id = r.device_id WHERE r.sync_run_id = ?1 ORDER BY r.id",
        "Failed to read sync run devices", run_id);
    if (!statement) return std::unexpected(statement.error());
    ordered_json rows = ordered_json::array();
    while (true) {
        auto row = statement->step();
        if (!row) return std::unexpected(row.error());
        if (!*row) return rows;
        rows.push_back({
            {"device_identifier", statement->text(0)},
            {"person", redaction.alias(statement->integer(1))},
            {"status", statement->text(2)},
            {"started_at", optional_json(statement->optional_text(3))},
            {"ended_at", optional_json(statement->optional_text(4))},
            {"duration_s", optional_json(statement->optional_integer(5))},
            {"error_step", optional_json(statement->optional_text(6))},
            {"error_code", optional_json(statement->optional_text(7))},
            {"error_message", optional_json(statement->optional_text(8))},
            {"new_readings", statement->integer(9)},
        });
    }
}

}  // namespace

// Newest means the highest id, not the latest start time. A count of 20 costs up to 21 queries,
// one for the runs and one for each run.
std::expected<ordered_json, std::string> sync_history(db::Connection& connection, const Redaction& redaction,
                                                      int count) {
    auto statement = db::query(connection,
                               "SELECT id, started_at, ended_at, trigger, overall_status, devices_targeted_count, "
                               "devices_success_count, new_readings_count, duration_ms "
                               "FROM sync_runs ORDER BY id DESC LIMIT ?1",
                               "Failed to read sync runs", count);
    if (!statement) return std::unexpected(statement.error());
    ordered_json runs = ordered_json::array();
    while (true) {
        auto row = statement->step();
        if (!row) return std::unexpected(row.error());
        if (!*row) return runs;
        // The outer statement stays on its current row while the inner one runs, so the run's own
        // columns can still be read afterwards.
        auto devices = device_rows(connection, redaction, statement->integer(0));
        if (!devices) return std::unexpected(devices.error());
        runs.push_back({
            {"id", statement->integer(0)},
            {"started_at", statement->text(1)},
            {"ended_at", optional_json(statement->optional_text(2))},
            {"trigger", statement->text(3)},
            {"overall_status", statement->text(4)},
            {"devices_targeted_count", statement->integer(5)},
            {"devices_success_count", statement->integer(6)},
            {"new_readings_count", statement->integer(7)},
            {"duration_ms", optional_json(statement->optional_integer(8))},
            {"devices", std::move(*devices)},
        });
    }
}

}  // namespace diagnose
