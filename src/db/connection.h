#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct sqlite3;

namespace db {

/// What the monitor link's connection and varnolite say before `db:init` has made the store.
inline constexpr std::string_view kDbNotFoundAdvice = "DB_NOT_FOUND: Run 'varnolite db:init' first";

/// How long a statement that meets another connection's lock keeps retrying.
inline constexpr std::chrono::milliseconds kBusyTimeout{5000};

/// One open SQLite connection, used by one thread and closed when it goes out of scope.
class Connection {
public:
    explicit Connection(sqlite3* handle) noexcept;

    sqlite3* handle() const noexcept { return handle_.get(); }

    /// Runs one or more statements without results; fails with "{what}: {sqlite message}".
    std::expected<void, std::string> exec(std::string_view sql, std::string_view what);

    /// The library's text and primary result code for the last failure on this connection.
    std::string error_message() const;
    int error_code() const noexcept;
    std::int64_t last_insert_rowid() const noexcept;
    /// Rows changed by the last INSERT, UPDATE or DELETE.
    std::int64_t changes() const noexcept;

private:
    struct Closer {
        void operator()(sqlite3* handle) const noexcept;
    };
    std::unique_ptr<sqlite3, Closer> handle_;
};

/// Store, read-write: creates the folder and the file when missing; foreign keys on, WAL.
/// Used by `ensure_app_db` and the profile operations.
std::expected<Connection, std::string> open_store();

/// Store, read-only: "DB_NOT_FOUND" when the file is missing (nothing is created); runs no pragma.
std::expected<Connection, std::string> open_store_read_only();

/// Store, read-write, never created (the monitor link's connection): "DB_NOT_FOUND: Run
/// 'varnolite db:init' first" when the file is missing; otherwise as `open_store`, with
/// "Failed to open DB: {error}" on an open failure.
std::expected<Connection, std::string> open_existing_store();

/// As `open_existing_store`, but a missing file is no connection and no error.
std::expected<std::optional<Connection>, std::string> open_existing_store_if_present();

/// A database file that is not the store, such as a backup being checked: read-write, never
/// created, no pragma run; an open failure is "{open_failure}: {error}".
std::expected<Connection, std::string> open_other_database(const std::filesystem::path& file,
                                                           std::string_view open_failure);

}  // namespace db
