/*
 * Manages the profiles that readings, devices and medications belong to, from creation to
 * archiving or removal, and can wipe the whole local store. Names are trimmed before use, and
 * their uniqueness is left to the database index, whose error is reworded for the user. Archiving
 * keeps the profile and its readings but releases its devices and marks the name; deletion is only
 * for a profile without readings. Operations that take a bare id first make sure the profile
 * exists, since an update of a missing row would otherwise pass for success.
 */
#include "db/people.h"

#include <cmath>
#include <filesystem>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "db/backup_folder.h"
#include "db/connection.h"
#include "db/devices.h"
#include "db/location.h"
#include "db/profile_text.h"
#include "db/schema.h"
#include "db/sql_now.h"
#include "db/statement.h"
#include "util/text.h"

namespace db {
namespace {

// Opens the suffix that `archived_name` adds and is also how that function recognizes a name
// already marked.
constexpr std::string_view kArchivedMarker = "[archived:";

/// The stored name of a profile, or `not_found` for any failure including a missing row.
std::expected<std::string, std::string> read_name(Connection& connection, std::string_view sql, std::int64_t person_id,
                                                  const std::string& not_found) {
    // The message is empty because a database error is dropped here in favour of `not_found`.
    auto name = query_value<std::string>(connection, sql, "", person_id);
    if (!name || !*name) return std::unexpected(not_found);
    return **name;
}

/// A statement writing `people.name` that hits the unique index reports the clash in the user's words.
std::expected<void, std::string> with_name_clash(std::expected<void, std::string> result, const std::string& name) {
    // Recognizes the clash by SQLite's own text, so `execute` must keep that text in its error,
    // and renaming the table or column would need the same change here. Other errors and successes
    // pass through untouched.
    if (!result && result.error().find("UNIQUE constraint failed: people.name") != std::string::npos)
        return std::unexpected(fmt::format("A profile named '{}' already exists.", name));
    return result;
}

std::string not_found(std::int64_t person_id) { return fmt::format("Profile id {} not found.", person_id); }

// Accepts archived profiles as well; `require_active_person` is the stricter check.
std::expected<void, std::string> require_profile(Connection& connection, std::int64_t person_id) {
    auto count = query_value<std::int64_t>(connection, "SELECT COUNT(*) FROM people WHERE id = ?1",
                                           "Failed to inspect profile", person_id);
    if (!count) return std::unexpected(count.error());
    if (count->value_or(0) == 0) return std::unexpected(not_found(person_id));
    return {};
}

std::string active_not_found(std::int64_t person_id) {
    return fmt::format("Active profile id {} not found.", person_id);
}

// Frees the plain name for a new profile, as names are unique. "Anna" with id 7 becomes "Anna
// [archived:7]"; the id keeps a second archived Anna, with id 12, distinct. A name already holding
// the marker is returned as it is, so markers don't pile up.
std::string archived_name(const std::string& name, std::int64_t person_id) {
    if (name.find(kArchivedMarker) != std::string::npos) return name;
    return fmt::format("{} {}{}]", name, kArchivedMarker, person_id);
}

struct DeviceRow {
    std::int64_t id = 0;
    std::string identifier;
};

// Collects every row before returning, so the reading statement is closed by the time
// `archive_person` starts releasing devices.
std::expected<std::vector<DeviceRow>, std::string> person_devices(Connection& connection, std::int64_t person_id) {
    auto statement = query(connection, "SELECT id, device_identifier FROM devices WHERE person_id = ?1 ORDER BY id",
                           "Failed to inspect profile devices", person_id);
    if (!statement) return std::unexpected(statement.error());
    std::vector<DeviceRow> devices;
    for (bool first = true;; first = false) {
        // The first step reports failure with the message given to the query, later ones with a
        // message about decoding.
        auto row = first ? statement->step() : statement->step("Failed to decode profile devices");
        if (!row) return std::unexpected(row.error());
        if (!*row) return devices;
        devices.push_back({statement->integer(0), statement->text(1)});
    }
}

// Compares exactly, so the caller must lowercase the value first.
bool is_allowed_sex(std::string_view sex) {
    return sex == "female" || sex == "male" || sex == "other" || sex == "prefer_not_to_say";
}

// Zero, negative numbers, NaN and infinities fail; `max` itself passes. For a weight, 0 is refused
// and 635 accepted.
bool in_range(double value, double max) { return std::isfinite(value) && value > 0 && value <= max; }

// Holds only the fields that cleaning can alter. Weight and height are judged but never changed,
// so `update_person_profile` takes them from the request.
struct CheckedProfile {
    std::string name;
    std::optional<std::string> first_name, last_name, birthdate, notes, sex;
};

/// The validation of an edit that needs no database, in the order its messages take precedence.
std::expected<CheckedProfile, std::string> check_profile(const ProfileUpdate& update) {
    CheckedProfile checked{std::string(util::trim(update.name)), {}, {}, {}, {}, {}};
    if (checked.name.empty()) return std::unexpected("Profile name cannot be empty.");
    // Ties an input to its label, length limit and place in `checked`. The members are references,
    // so the loop below writes straight into `checked`, which must outlive the table.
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
    // Stops at the first broken field, so the order of the table decides which message the user
    // sees. A birthdate is only held to its length here; `check_birthdate` judges the date itself.
    for (const Field& field : fields) {
        auto value = normalize_optional_text(field.given, field.label, field.max);
        if (!value) return std::unexpected(value.error());
        field.out = std::move(*value);
    }
    if (checked.sex) {
        // Lowercased before the comparison, so "Female" is accepted and stored as "female".
        checked.sex = util::utf8_lower(*checked.sex);
        if (!is_allowed_sex(*checked.sex))
            return std::unexpected("Sex must be one of: female, male, other, prefer_not_to_say.");
    }
    if (update.weight_kg && !in_range(*update.weight_kg, 635))
        return std::unexpected("Weight must be between 0 and 635 kg.");
    if (update.height_cm && !in_range(*update.height_cm, 272))
        return std::unexpected("Height must be between 0 and 272 cm.");
    return checked;
}

// The form is checked first so that a malformed date gets its own message instead of failing the
// comparison in SQL. Today is SQLite's `date('now')`, which is the UTC day, and is itself
// accepted.
std::expected<void, std::string> check_birthdate(Connection& connection, const std::string& birthdate) {
    if (!is_valid_iso_date(birthdate)) return std::unexpected("Birthdate must use YYYY-MM-DD.");
    auto not_future =
        query_value<std::int64_t>(connection, "SELECT CASE WHEN date(?1) <= date('now') THEN 1 ELSE 0 END",
                                  "Failed to validate birthdate", birthdate);
    if (!not_future) return std::unexpected(not_future.error());
    if (not_future->value_or(0) != 1) return std::unexpected("Birthdate cannot be in the future.");
    return {};
}

std::expected<void, std::string> remove_if_present(const std::filesystem::path& file) {
    std::error_code error;
    // A file that isn't there leaves `error` clear and counts as removed. This overload reports
    // failure through `error` instead of throwing.
    std::filesystem::remove(file, error);
    if (error)
        return std::unexpected(
            fmt::format("Failed to remove local data file '{}': {}", file.string(), error.message()));
    return {};
}

}  // namespace

// A duplicate isn't looked up beforehand: the insert hits the unique index and `with_name_clash`
// words the refusal.
std::expected<void, std::string> create_person(const std::string& name) {
    const std::string trimmed(util::trim(name));
    if (trimmed.empty()) return std::unexpected("Profile name cannot be empty.");
    auto connection = open_store_with_schema();
    if (!connection) return std::unexpected(connection.error());
    return with_name_clash(
        execute(*connection, "INSERT INTO people (name) VALUES (?1)", "Failed to create profile", trimmed), trimmed);
}

std::expected<void, std::string> rename_person(std::int64_t person_id, const std::string& name) {
    const std::string trimmed(util::trim(name));
    if (trimmed.empty()) return std::unexpected("Profile name cannot be empty.");
    auto connection = open_store_with_schema();
    if (!connection) return std::unexpected(connection.error());
    // An UPDATE that matches no row is no error in SQLite, so a wrong id has to be caught here.
    if (auto exists = require_profile(*connection, person_id); !exists) return exists;
    return with_name_clash(execute(*connection, "UPDATE people SET name = ?1 WHERE id = ?2", "Failed to rename profile",
                                   trimmed, person_id),
                           trimmed);
}

std::expected<void, std::string> delete_person(std::int64_t person_id) {
    auto connection = open_store_with_schema();
    if (!connection) return std::unexpected(connection.error());
    auto name = read_name(*connection, "SELECT name FROM people WHERE id = ?1", person_id, not_found(person_id));
    if (!name) return std::unexpected(name.error());
    auto readings = query_value<std::int64_t>(*connection, "SELECT COUNT(*) FROM readings WHERE person_id = ?1",
                                              "Failed to inspect profile readings", person_id);
    if (!readings) return std::unexpected(readings.error());
    // Readings block deletion, so measurements are never lost with a profile; such a profile can
    // be archived instead.
    if (const std::int64_t count = readings->value_or(0); count > 0)
        return std::unexpected(fmt::format("Cannot delete '{}': {} readings already exist.", *name, count));
    // Sync history goes first, because its rows are found through the person's devices; once those
    // were deleted the subquery would match nothing and the history would stay behind. The profile
    // itself goes last, after the rows that refer to it.
    if (auto history =
            execute(*connection,
                    "DELETE FROM sync_run_devices WHERE device_id IN (SELECT id FROM devices WHERE person_id = ?1)",
                    "Failed to delete profile sync history", person_id);
        !history)
        return history;
    if (auto devices = execute(*connection, "DELETE FROM devices WHERE person_id = ?1",
                               "Failed to delete profile devices", person_id);
        !devices)
        return devices;
    if (auto medications = execute(*connection, "DELETE FROM medications WHERE person_id = ?1",
                                   "Failed to delete profile medications", person_id);
        !medications)
        return medications;
    return execute(*connection, "DELETE FROM people WHERE id = ?1", "Failed to delete profile", person_id);
}

std::expected<void, std::string> archive_person(std::int64_t person_id) {
    auto connection = open_store_with_schema();
    if (!connection) return std::unexpected(connection.error());
    // Only an active profile qualifies, so archiving twice fails and the first archive time stays.
    auto name = read_name(*connection, "SELECT name FROM people WHERE id = ?1 AND archived_at IS NULL", person_id,
                          active_not_found(person_id));
    if (!name) return std::unexpected(name.error());
    auto devices = person_devices(*connection, person_id);
    if (!devices) return std::unexpected(devices.error());
    // Devices are released before the profile is marked; if a release fails, the profile stays
    // active and archiving can be tried again.
    for (const DeviceRow& device : *devices)
        if (auto released = release_device(*connection, device.id, device.identifier); !released)
            return std::unexpected(released.error());
    return execute(
        *connection,
        fmt::format("UPDATE people SET name = ?1, archived_at = {0}, updated_at = {0} WHERE id = ?2", kSqlNow),
        fmt::format("Failed to archive profile '{}'", *name), archived_name(*name, person_id), person_id);
}

// Returns archived profiles too, with `archived_at` set. The fields are read by position and must
// follow the order of the SELECT.
std::expected<PersonProfile, std::string> get_person_profile(std::int64_t person_id) {
    auto connection = open_store_with_schema();
    if (!connection) return std::unexpected(connection.error());
    auto row = query_row(*connection,
                         "SELECT id, name, first_name, last_name, birthdate, sex, weight_kg, height_cm, "
                         "notes, archived_at, created_at, updated_at FROM people WHERE id = ?1",
                         "", person_id);
    // A failed query and a missing row give the same answer, which is why the query's own message
    // is empty.
    if (!row || !*row) return std::unexpected(not_found(person_id));
    const Statement& statement = **row;
    return PersonProfile{
        .person_id = statement.integer(0),
        .name = statement.text(1),
        .first_name = statement.optional_text(2),
        .last_name = statement.optional_text(3),
        .birthdate = statement.optional_text(4),
        .sex = statement.optional_text(5),
        .weight_kg = statement.optional_number(6),
        .height_cm = statement.optional_number(7),
        .notes = statement.optional_text(8),
        .archived_at = statement.optional_text(9),
        .created_at = statement.text(10),
        .updated_at = statement.optional_text(11),
    };
}

// Looks the name up among all profiles, so that an archived one gets its own message. After Anna
// is archived, "Anna" is not found, while "Anna [archived:7]" is reported as archived. The store
// is opened read-only, as nothing is written.
std::expected<std::int64_t, std::string> find_active_person(const std::string& name) {
    const std::string trimmed(util::trim(name));
    auto connection = open_store_read_only();
    if (!connection) return std::unexpected(connection.error());
    auto row =
        query_row(*connection, "SELECT id, archived_at FROM people WHERE name = ?1", "Failed to find profile", trimmed);
    if (!row) return std::unexpected(row.error());
    if (!*row) return std::unexpected(fmt::format("Profile '{}' not found.", trimmed));
    if (!(*row)->is_null(1)) return std::unexpected(fmt::format("Profile '{}' is archived.", trimmed));
    return (*row)->integer(0);
}

// Works on the caller's connection, so it can run inside an open transaction, as `add_medication`
// does.
std::expected<void, std::string> require_active_person(Connection& connection, std::int64_t person_id) {
    auto count =
        query_value<std::int64_t>(connection, "SELECT COUNT(*) FROM people WHERE id = ?1 AND archived_at IS NULL",
                                  "Failed to inspect profile", person_id);
    if (!count) return std::unexpected(count.error());
    if (count->value_or(0) == 0) return std::unexpected(active_not_found(person_id));
    return {};
}

// Replaces the whole profile: an optional field missing from `update` is cleared, not kept. Checks
// that need no database come first, so bad input is refused without opening the store.
std::expected<void, std::string> update_person_profile(std::int64_t person_id, const ProfileUpdate& update) {
    auto checked = check_profile(update);
    if (!checked) return std::unexpected(checked.error());
    auto connection = open_store_with_schema();
    if (!connection) return std::unexpected(connection.error());
    if (auto exists = require_profile(*connection, person_id); !exists) return exists;
    // An absent birthdate skips the check and is stored as none.
    if (checked->birthdate)
        if (auto birthdate = check_birthdate(*connection, *checked->birthdate); !birthdate) return birthdate;
    return with_name_clash(
        execute(*connection,
                fmt::format("UPDATE people SET name = ?1, first_name = ?2, last_name = ?3, birthdate = ?4, sex = ?5, "
                            "weight_kg = ?6, height_cm = ?7, notes = ?8, updated_at = {} WHERE id = ?9",
                            kSqlNow),
                "Failed to update profile", checked->name, checked->first_name, checked->last_name, checked->birthdate,
                checked->sex, update.weight_kg, update.height_cm, checked->notes, person_id),
        checked->name);
}

// Answers what `keep_safety_copy` reported, so the caller can tell the user where the copy is when
// there is one.
std::expected<std::optional<std::filesystem::path>, std::string> reset_local_data() {
    auto database = database_path();
    if (!database) return std::unexpected(database.error());
    auto kept = keep_safety_copy("reset");
    // Nothing has been removed at this point, so a failed copy leaves the local data whole.
    if (!kept)
        return std::unexpected(
            fmt::format("Failed to keep a copy of the local data before the reset: {}", kept.error()));
    // The journals first: a journal left without its database would be replayed into the next new one.
    for (const auto& file : {wal_path(*database), shm_path(*database), *database})
        if (auto removed = remove_if_present(file); !removed) return std::unexpected(removed.error());
    return *kept;
}

}  // namespace db
