#include "db/people.h"

#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>
#include <system_error>
#include <vector>

#include <fmt/format.h>
#include <glib.h>

#include "db/connection.h"
#include "db/location.h"
#include "db/profile_text.h"
#include "db/schema.h"
#include "db/statement.h"

namespace db {
namespace {

constexpr std::string_view kArchivedMarker = "[archived:";

std::expected<Connection, std::string> open_with_schema() {
    auto connection = open_store();
    if (!connection) return connection;
    if (auto schema = ensure_store_schema(*connection); !schema) return std::unexpected(schema.error());
    return connection;
}

/// Runs `sql` with `values` bound; a failure reads "{what}: {error}".
template <typename... T>
std::expected<void, std::string> run(Connection& connection, std::string_view sql, std::string_view what,
                                     const T&... values) {
    auto statement = Statement::prepare(connection, sql, what);
    if (!statement) return std::unexpected(statement.error());
    if (auto bound = statement->bind(what, values...); !bound) return bound;
    return statement->run(what);
}

/// The first column of the first row of `sql` as an integer (0 when there is no row).
template <typename... T>
std::expected<std::int64_t, std::string> query_integer(Connection& connection, std::string_view sql,
                                                       std::string_view what, const T&... values) {
    auto statement = Statement::prepare(connection, sql, what);
    if (!statement) return std::unexpected(statement.error());
    if (auto bound = statement->bind(what, values...); !bound) return std::unexpected(bound.error());
    auto row = statement->step(what);
    if (!row) return std::unexpected(row.error());
    return *row ? statement->integer(0) : 0;
}

/// The stored name of a profile, or `not_found` for any failure including a missing row.
std::expected<std::string, std::string> read_name(Connection& connection, std::string_view sql, std::int64_t person_id,
                                                  const std::string& not_found) {
    auto statement = Statement::prepare(connection, sql, "");
    if (!statement || !statement->bind("", person_id)) return std::unexpected(not_found);
    auto row = statement->step("");
    if (!row || !*row) return std::unexpected(not_found);
    return statement->text(0);
}

/// A statement writing `people.name` that hits the unique index reports the clash in the user's words.
std::expected<void, std::string> with_name_clash(std::expected<void, std::string> result, const std::string& name) {
    if (!result && result.error().find("UNIQUE constraint failed: people.name") != std::string::npos)
        return std::unexpected(fmt::format("A profile named '{}' already exists.", name));
    return result;
}

std::string not_found(std::int64_t person_id) { return fmt::format("Profile id {} not found.", person_id); }

std::expected<void, std::string> require_profile(Connection& connection, std::int64_t person_id) {
    auto count =
        query_integer(connection, "SELECT COUNT(*) FROM people WHERE id = ?1", "Failed to inspect profile", person_id);
    if (!count) return std::unexpected(count.error());
    if (*count == 0) return std::unexpected(not_found(person_id));
    return {};
}

std::string archived_name(const std::string& name, std::int64_t person_id) {
    if (name.find(kArchivedMarker) != std::string::npos) return name;
    return fmt::format("{} {}{}]", name, kArchivedMarker, person_id);
}

std::expected<std::int64_t, std::string> unix_seconds_now() {
    const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    if (since_epoch.count() < 0)
        return std::unexpected("Failed to archive device timestamp: the clock is set before 1970-01-01");
    return std::chrono::duration_cast<std::chrono::seconds>(since_epoch).count();
}

struct DeviceRow {
    std::int64_t id = 0;
    std::string identifier;
    std::optional<std::string> name;
};

std::expected<std::vector<DeviceRow>, std::string> person_devices(Connection& connection, std::int64_t person_id) {
    constexpr std::string_view kInspect = "Failed to inspect profile devices";
    auto statement = Statement::prepare(
        connection, "SELECT id, device_identifier, device_name FROM devices WHERE person_id = ?1 ORDER BY id",
        kInspect);
    if (!statement) return std::unexpected(statement.error());
    if (auto bound = statement->bind(kInspect, person_id); !bound) return std::unexpected(bound.error());
    std::vector<DeviceRow> devices;
    for (bool first = true;; first = false) {
        auto row = statement->step(first ? kInspect : "Failed to decode profile devices");
        if (!row) return std::unexpected(row.error());
        if (!*row) return devices;
        devices.push_back({statement->integer(0), statement->text(1), statement->optional_text(2)});
    }
}

/// Keeps a device with readings under a freed identifier; removes one without readings.
std::expected<void, std::string> release_device(Connection& connection, const DeviceRow& device) {
    auto readings = query_integer(connection, "SELECT COUNT(*) FROM readings WHERE device_id = ?1",
                                  "Failed to inspect device readings", device.id);
    if (!readings) return std::unexpected(readings.error());
    if (*readings > 0) {
        auto seconds = unix_seconds_now();
        if (!seconds) return std::unexpected(seconds.error());
        const std::string trimmed_name = device.name ? trim(*device.name) : std::string();
        return run(connection, "UPDATE devices SET device_identifier = ?1, device_name = ?2 WHERE id = ?3",
                   "Failed to archive historical device binding",
                   fmt::format("__archived__:{}:{}", device.id, *seconds),
                   trimmed_name.empty() ? device.identifier : trimmed_name, device.id);
    }
    constexpr std::string_view kDetach = "Failed to detach profile device";
    if (auto history = run(connection, "DELETE FROM sync_run_devices WHERE device_id = ?1", kDetach, device.id);
        !history)
        return history;
    return run(connection, "DELETE FROM devices WHERE id = ?1", kDetach, device.id);
}

std::string lower_case(const std::string& text) {
    std::unique_ptr<gchar, decltype(&g_free)> lowered(g_utf8_strdown(text.data(), static_cast<gssize>(text.size())),
                                                      &g_free);
    return lowered ? std::string(lowered.get()) : text;
}

bool is_allowed_sex(std::string_view sex) {
    return sex == "female" || sex == "male" || sex == "other" || sex == "prefer_not_to_say";
}

bool in_range(double value, double max) { return std::isfinite(value) && value > 0 && value <= max; }

struct CheckedProfile {
    std::string name;
    std::optional<std::string> first_name, last_name, birthdate, notes, sex;
};

/// The validation of an edit that needs no database, in the order its messages take precedence.
std::expected<CheckedProfile, std::string> check_profile(const ProfileUpdate& update) {
    CheckedProfile checked{trim(update.name), {}, {}, {}, {}, {}};
    if (checked.name.empty()) return std::unexpected("Profile name cannot be empty.");
    struct Field {
        const std::optional<std::string>& given;
        std::string_view label;
        std::size_t max;
        std::optional<std::string>& out;
    };
    const Field fields[] = {
        {update.first_name, "First name", 80, checked.first_name},
        {update.last_name, "Last name", 80, checked.last_name},
        {update.birthdate, "Birthdate", 10, checked.birthdate},
        {update.notes, "Notes", 1000, checked.notes},
        {update.sex, "Sex", 32, checked.sex},
    };
    for (const Field& field : fields) {
        auto value = normalize_optional_text(field.given, field.label, field.max);
        if (!value) return std::unexpected(value.error());
        field.out = std::move(*value);
    }
    if (checked.sex) {
        checked.sex = lower_case(*checked.sex);
        if (!is_allowed_sex(*checked.sex))
            return std::unexpected("Sex must be one of: female, male, other, prefer_not_to_say.");
    }
    if (update.weight_kg && !in_range(*update.weight_kg, 635))
        return std::unexpected("Weight must be between 0 and 635 kg.");
    if (update.height_cm && !in_range(*update.height_cm, 272))
        return std::unexpected("Height must be between 0 and 272 cm.");
    return checked;
}

std::expected<void, std::string> check_birthdate(Connection& connection, const std::string& birthdate) {
    if (!is_valid_iso_date(birthdate)) return std::unexpected("Birthdate must use YYYY-MM-DD.");
    auto not_future = query_integer(connection, "SELECT CASE WHEN date(?1) <= date('now') THEN 1 ELSE 0 END",
                                    "Failed to validate birthdate", birthdate);
    if (!not_future) return std::unexpected(not_future.error());
    if (*not_future != 1) return std::unexpected("Birthdate cannot be in the future.");
    return {};
}

std::expected<void, std::string> remove_if_present(const std::filesystem::path& file) {
    std::error_code error;
    std::filesystem::remove(file, error);
    if (error)
        return std::unexpected(
            fmt::format("Failed to remove local data file '{}': {}", file.string(), error.message()));
    return {};
}

}  // namespace

std::expected<void, std::string> create_person(const std::string& name) {
    const std::string trimmed = trim(name);
    if (trimmed.empty()) return std::unexpected("Profile name cannot be empty.");
    auto connection = open_with_schema();
    if (!connection) return std::unexpected(connection.error());
    return with_name_clash(
        run(*connection, "INSERT INTO people (name) VALUES (?1)", "Failed to create profile", trimmed), trimmed);
}

std::expected<void, std::string> rename_person(std::int64_t person_id, const std::string& name) {
    const std::string trimmed = trim(name);
    if (trimmed.empty()) return std::unexpected("Profile name cannot be empty.");
    auto connection = open_with_schema();
    if (!connection) return std::unexpected(connection.error());
    if (auto exists = require_profile(*connection, person_id); !exists) return exists;
    return with_name_clash(
        run(*connection, "UPDATE people SET name = ?1 WHERE id = ?2", "Failed to rename profile", trimmed, person_id),
        trimmed);
}

std::expected<void, std::string> delete_person(std::int64_t person_id) {
    auto connection = open_with_schema();
    if (!connection) return std::unexpected(connection.error());
    auto name = read_name(*connection, "SELECT name FROM people WHERE id = ?1", person_id, not_found(person_id));
    if (!name) return std::unexpected(name.error());
    auto readings = query_integer(*connection, "SELECT COUNT(*) FROM readings WHERE person_id = ?1",
                                  "Failed to inspect profile readings", person_id);
    if (!readings) return std::unexpected(readings.error());
    if (*readings > 0)
        return std::unexpected(fmt::format("Cannot delete '{}': {} readings already exist.", *name, *readings));
    if (auto history =
            run(*connection,
                "DELETE FROM sync_run_devices WHERE device_id IN (SELECT id FROM devices WHERE person_id = ?1)",
                "Failed to delete profile sync history", person_id);
        !history)
        return history;
    if (auto devices =
            run(*connection, "DELETE FROM devices WHERE person_id = ?1", "Failed to delete profile devices", person_id);
        !devices)
        return devices;
    return run(*connection, "DELETE FROM people WHERE id = ?1", "Failed to delete profile", person_id);
}

std::expected<void, std::string> archive_person(std::int64_t person_id) {
    auto connection = open_with_schema();
    if (!connection) return std::unexpected(connection.error());
    auto name = read_name(*connection, "SELECT name FROM people WHERE id = ?1 AND archived_at IS NULL", person_id,
                          fmt::format("Active profile id {} not found.", person_id));
    if (!name) return std::unexpected(name.error());
    auto devices = person_devices(*connection, person_id);
    if (!devices) return std::unexpected(devices.error());
    for (const DeviceRow& device : *devices)
        if (auto released = release_device(*connection, device); !released) return released;
    return run(*connection,
               "UPDATE people SET name = ?1, archived_at = strftime('%Y-%m-%dT%H:%M:%SZ', 'now'), "
               "updated_at = strftime('%Y-%m-%dT%H:%M:%SZ', 'now') WHERE id = ?2",
               fmt::format("Failed to archive profile '{}'", *name), archived_name(*name, person_id), person_id);
}

std::expected<PersonProfile, std::string> get_person_profile(std::int64_t person_id) {
    auto connection = open_with_schema();
    if (!connection) return std::unexpected(connection.error());
    auto statement = Statement::prepare(*connection,
                                        "SELECT id, name, first_name, last_name, birthdate, sex, weight_kg, height_cm, "
                                        "notes, archived_at, created_at, updated_at FROM people WHERE id = ?1",
                                        "");
    if (!statement || !statement->bind("", person_id)) return std::unexpected(not_found(person_id));
    auto row = statement->step("");
    if (!row || !*row) return std::unexpected(not_found(person_id));
    return PersonProfile{
        .person_id = statement->integer(0),
        .name = statement->text(1),
        .first_name = statement->optional_text(2),
        .last_name = statement->optional_text(3),
        .birthdate = statement->optional_text(4),
        .sex = statement->optional_text(5),
        .weight_kg = statement->optional_number(6),
        .height_cm = statement->optional_number(7),
        .notes = statement->optional_text(8),
        .archived_at = statement->optional_text(9),
        .created_at = statement->text(10),
        .updated_at = statement->optional_text(11),
    };
}

std::expected<std::int64_t, std::string> find_active_person(const std::string& name) {
    const std::string trimmed = trim(name);
    auto connection = open_store_read_only();
    if (!connection) return std::unexpected(connection.error());
    constexpr std::string_view kFind = "Failed to find profile";
    auto statement = Statement::prepare(*connection, "SELECT id, archived_at FROM people WHERE name = ?1", kFind);
    if (!statement) return std::unexpected(statement.error());
    if (auto bound = statement->bind(kFind, trimmed); !bound) return std::unexpected(bound.error());
    auto row = statement->step(kFind);
    if (!row) return std::unexpected(row.error());
    if (!*row) return std::unexpected(fmt::format("Profile '{}' not found.", trimmed));
    if (!statement->is_null(1)) return std::unexpected(fmt::format("Profile '{}' is archived.", trimmed));
    return statement->integer(0);
}

std::expected<void, std::string> update_person_profile(std::int64_t person_id, const ProfileUpdate& update) {
    auto checked = check_profile(update);
    if (!checked) return std::unexpected(checked.error());
    auto connection = open_with_schema();
    if (!connection) return std::unexpected(connection.error());
    if (auto exists = require_profile(*connection, person_id); !exists) return exists;
    if (checked->birthdate)
        if (auto birthdate = check_birthdate(*connection, *checked->birthdate); !birthdate) return birthdate;
    return with_name_clash(
        run(*connection,
            "UPDATE people SET name = ?1, first_name = ?2, last_name = ?3, birthdate = ?4, sex = ?5, "
            "weight_kg = ?6, height_cm = ?7, notes = ?8, "
            "updated_at = strftime('%Y-%m-%dT%H:%M:%SZ', 'now') WHERE id = ?9",
            "Failed to update profile", checked->name, checked->first_name, checked->last_name, checked->birthdate,
            checked->sex, update.weight_kg, update.height_cm, checked->notes, person_id),
        checked->name);
}

std::expected<void, std::string> reset_local_data() {
    auto database = database_path();
    if (!database) return std::unexpected(database.error());
    for (const auto& file : {*database, wal_path(*database), shm_path(*database)})
        if (auto removed = remove_if_present(file); !removed) return removed;
    return {};
}

}  // namespace db
