#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "db/connection.h"
#include "support/temp_dir.h"

namespace testing_db {

/// Points HOME and XDG_DATA_HOME at a fresh temporary folder for the object's lifetime,
/// so each test has its own database location; restores both afterwards.
class TempHome {
public:
    TempHome();
    ~TempHome();
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    const std::filesystem::path& root() const { return root_.path(); }
    /// Where the store keeps its file under this home.
    std::filesystem::path database() const;

private:
    testing_support::TempDir root_;
    std::optional<std::string> saved_home_;
    std::optional<std::string> saved_xdg_;
};

/// Sets or (with nullopt) unsets an environment variable.
void set_env(const char* name, const std::optional<std::string>& value);

/// A read-write connection with the store schema in place; fails the test otherwise.
db::Connection open_seeded_store();
/// Runs SQL that must succeed (fixtures only).
void exec(db::Connection& connection, const std::string& sql);
/// Inserts a person / device / reading and returns the new row id.
std::int64_t add_person(db::Connection& connection, const std::string& name);
std::int64_t add_device(db::Connection& connection, std::int64_t person_id, const std::string& identifier,
                        const std::optional<std::string>& name = std::nullopt);
std::int64_t add_reading(db::Connection& connection, std::int64_t person_id, std::int64_t device_id,
                         const std::string& taken_at, int systolic, int diastolic, int pulse);
/// The first column of the first row of `sql` as an integer.
std::int64_t query_integer(db::Connection& connection, const std::string& sql);
/// The first column of the first row of `sql` as text ("" for NULL).
std::string query_text(db::Connection& connection, const std::string& sql);

}  // namespace testing_db
