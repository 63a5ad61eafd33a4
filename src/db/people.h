#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "db/connection.h"

namespace db {

/// One row of `people` as the profile screens see it.
struct PersonProfile {
    std::int64_t person_id = 0;
    std::string name;
    std::optional<std::string> first_name;
    std::optional<std::string> last_name;
    std::optional<std::string> birthdate;
    std::optional<std::string> sex;
    std::optional<double> weight_kg;
    std::optional<double> height_cm;
    std::optional<std::string> notes;
    std::optional<std::string> archived_at;
    std::string created_at;
    std::optional<std::string> updated_at;
};

/// Every editable field of a profile as given by the caller (absent = not given).
struct ProfileUpdate {
    std::string name;
    std::optional<std::string> first_name = std::nullopt;
    std::optional<std::string> last_name = std::nullopt;
    std::optional<std::string> birthdate = std::nullopt;
    std::optional<std::string> sex = std::nullopt;
    std::optional<double> weight_kg = std::nullopt;
    std::optional<double> height_cm = std::nullopt;
    std::optional<std::string> notes = std::nullopt;
};

// Each operation opens its own read-write store connection and runs the store schema step.
std::expected<void, std::string> create_person(const std::string& name);
std::expected<void, std::string> rename_person(std::int64_t person_id, const std::string& name);
/// Keeps the readings: renames the person to "{name} [archived:{id}]", frees their devices.
std::expected<void, std::string> archive_person(std::int64_t person_id);
/// Only for a person without readings; removes their devices, sync history and medications too.
std::expected<void, std::string> delete_person(std::int64_t person_id);
std::expected<PersonProfile, std::string> get_person_profile(std::int64_t person_id);
/// The id of the active profile with exactly this name (trimmed as names are stored). Reads
/// only: "DB_NOT_FOUND" before the file exists.
std::expected<std::int64_t, std::string> find_active_person(const std::string& name);
/// Succeeds for a profile that exists and is not archived; "Active profile id {id} not found." otherwise.
std::expected<void, std::string> require_active_person(Connection& connection, std::int64_t person_id);
/// Replaces every editable field; an absent one is stored as NULL.
std::expected<void, std::string> update_person_profile(std::int64_t person_id, const ProfileUpdate& update);

/// Keeps a safety copy of the store in the backups folder, then removes the "-wal" and "-shm"
/// companions and last the database file; missing ones are skipped. Nothing is removed when the
/// copy cannot be written, and the database stays when a companion cannot be removed. The copy's
/// path, or nothing when there was no store to keep.
std::expected<std::optional<std::filesystem::path>, std::string> reset_local_data();

}  // namespace db
