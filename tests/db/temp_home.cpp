#include "db/temp_home.h"

#include <cstdlib>
#include <stdexcept>

#include <gtest/gtest.h>

#include "db/schema.h"
#include "db/statement.h"

namespace testing_db {
namespace {

std::optional<std::string> get_env(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
}

// Fixture set-up must not carry on after a failure, so failures here throw (gtest reports them).
void require(bool ok, const std::string& what) {
    if (!ok) throw std::runtime_error(what);
}

}  // namespace

void set_env(const char* name, const std::optional<std::string>& value) {
    if (value)
        ::setenv(name, value->c_str(), 1);
    else
        ::unsetenv(name);
}

TempHome::TempHome() : saved_home_(get_env("HOME")), saved_xdg_(get_env("XDG_DATA_HOME")) {
    set_env("HOME", root_.path().string());
    set_env("XDG_DATA_HOME", (root_ / "data").string());
}

TempHome::~TempHome() {
    set_env("HOME", saved_home_);
    set_env("XDG_DATA_HOME", saved_xdg_);
}

std::filesystem::path TempHome::database() const { return root_ / "data" / "Moravelle" / "moravelle.sqlite"; }

db::Connection open_seeded_store() {
    auto connection = db::open_store();
    require(connection.has_value(), connection ? "" : connection.error());
    auto schema = db::ensure_store_schema(*connection);
    require(schema.has_value(), schema ? "" : schema.error());
    return std::move(*connection);
}

void exec(db::Connection& connection, const std::string& sql) {
    auto done = connection.exec(sql, "fixture");
    require(done.has_value(), done ? "" : done.error());
}

std::int64_t add_person(db::Connection& connection, const std::string& name) {
    auto statement = db::Statement::prepare(connection, "INSERT INTO people (name) VALUES (?1)", "fixture");
    require(statement && statement->bind(name) && statement->run(), "add_person " + name);
    return connection.last_insert_rowid();
}

std::int64_t add_device(db::Connection& connection, std::int64_t person_id, const std::string& identifier,
                        const std::optional<std::string>& name) {
    auto statement = db::Statement::prepare(
        connection, "INSERT INTO devices (person_id, device_identifier, device_name) VALUES (?1, ?2, ?3)", "fixture");
    require(statement && statement->bind(person_id, identifier, name) && statement->run(), "add_device " + identifier);
    return connection.last_insert_rowid();
}

std::int64_t add_reading(db::Connection& connection, std::int64_t person_id, std::int64_t device_id,
                         const std::string& taken_at, int systolic, int diastolic, int pulse) {
    auto statement = db::Statement::prepare(connection,
                                            "INSERT INTO readings (person_id, device_id, taken_at, systolic, "
                                            "diastolic, pulse) VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
                                            "fixture");
    require(
        statement && statement->bind(person_id, device_id, taken_at, systolic, diastolic, pulse) && statement->run(),
        "add_reading " + taken_at);
    return connection.last_insert_rowid();
}

namespace {

db::Statement first_row(db::Connection& connection, const std::string& sql) {
    auto statement = db::Statement::prepare(connection, sql, "fixture");
    require(statement.has_value(), statement ? "" : statement.error());
    auto row = statement->step("fixture");
    require(row && *row, "no row for " + sql);
    return std::move(*statement);
}

}  // namespace

std::int64_t query_integer(db::Connection& connection, const std::string& sql) {
    return first_row(connection, sql).integer(0);
}

std::string query_text(db::Connection& connection, const std::string& sql) {
    return first_row(connection, sql).text(0);
}

}  // namespace testing_db
