/*
 * Detaches a device from its person without losing readings, and supplies the source row for
 * readings entered by hand. Releasing counts the device's readings: a device with some is renamed
 * and kept, one with none is deleted along with its run history. No transaction is started here,
 * so the statements join whatever transaction the caller has open. Both kinds of special row are
 * marked by a prefix in device_identifier.
 */
#include "db/devices.h"

#include <chrono>

#include <fmt/format.h>

#include "db/statement.h"
#include "util/text.h"

namespace db {
namespace {

std::expected<std::int64_t, std::string> unix_seconds_now() {
    const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    if (since_epoch.count() < 0)
        return std::unexpected("Failed to archive device timestamp: the clock is set before 1970-01-01");
    return std::chrono::duration_cast<std::chrono::seconds>(since_epoch).count();
}

// Renaming frees the original identifier for a new row while the readings keep pointing at this
// one. Device 12 archived at second 1700000000 becomes "__archived__:12:1700000000"; the id keeps
// two devices archived in the same second apart.
std::expected<void, std::string> archive(Connection& connection, std::int64_t device_id,
                                         std::string_view fallback_name) {
    auto stored_name = query_value<std::string>(connection, "SELECT device_name FROM devices WHERE id = ?1",
                                                "Failed to archive historical device binding", device_id);
    if (!stored_name) return std::unexpected(stored_name.error());
    // A missing row and a blank name both end up empty here, and the UPDATE then uses the fallback
    // name.
    const std::string name(util::trim(stored_name->value_or("")));
    auto seconds = unix_seconds_now();
    if (!seconds) return std::unexpected(seconds.error());
    return execute(connection, "UPDATE devices SET device_identifier = ?1, device_name = ?2 WHERE id = ?3",
                   "Failed to archive historical device binding",
                   fmt::format("__archived__:{}:{}", device_id, *seconds),
                   name.empty() ? fallback_name : std::string_view(name), device_id);
}

}  // namespace

std::expected<DeviceRelease, std::string> release_device(Connection& connection, std::int64_t device_id,
                                                         std::string_view fallback_name) {
    auto readings = query_value<std::int64_t>(connection, "SELECT COUNT(*) FROM readings WHERE device_id = ?1",
                                              "Failed to inspect device readings", device_id);
    if (!readings) return std::unexpected(readings.error());
    // A single reading is enough to keep the row, since deleting it would leave that reading
    // without its device.
    if (readings->value_or(0) > 0) {
        if (auto archived = archive(connection, device_id, fallback_name); !archived)
            return std::unexpected(archived.error());
        return DeviceRelease::archived;
    }
    // The run history references the row, so it goes first.
    constexpr std::string_view kDelete = "Failed to detach device";
    if (auto history = execute(connection, "DELETE FROM sync_run_devices WHERE device_id = ?1", kDelete, device_id);
        !history)
        return std::unexpected(history.error());
    if (auto removed = execute(connection, "DELETE FROM devices WHERE id = ?1", kDelete, device_id); !removed)
        return std::unexpected(removed.error());
    return DeviceRelease::deleted;
}

// Safe to repeat: person 5 always maps to "__manual__:5", so the first call inserts the row and
// later calls find it.
std::expected<std::int64_t, std::string> manual_source_id(Connection& connection, std::int64_t person_id) {
    constexpr std::string_view what = "Failed to prepare the source of readings entered by hand";
    const std::string identifier = fmt::format("__manual__:{}", person_id);
    if (auto created = execute(connection,
                               "INSERT INTO devices (person_id, device_identifier, device_name, source) "
                               "VALUES (?1, ?2, ?3, 'manual') ON CONFLICT(device_identifier) DO NOTHING",
                               what, person_id, identifier, kManualSourceName);
        !created)
        return std::unexpected(created.error());
    // The id is selected because last_insert_rowid would not name the existing row when the insert
    // did nothing.
    auto id =
        query_value<std::int64_t>(connection, "SELECT id FROM devices WHERE device_identifier = ?1", what, identifier);
    if (!id) return std::unexpected(id.error());
    // The outer check above catches a failed query; this one catches a query that ran but found no
    // row.
    if (!*id) return std::unexpected(fmt::format("{}: no row", what));
    return **id;
}

}  // namespace db
