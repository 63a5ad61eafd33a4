#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include <sys/types.h>

#include "db/connection.h"

namespace db {

/// Which file a path named when it was looked at; a reset of local data that deletes and
/// recreates the database gives the path a new identity.
struct FileIdentity {
    std::filesystem::path path;
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const FileIdentity&) const = default;
};

/// A store read-only connection borrowed from the pool of warm ones; it goes back when the
/// lease ends. A warm connection has the schema parsed and the hot pages cached, which is
/// most of the cost of a dashboard read on a cold one.
class ReadLease {
public:
    ReadLease(Connection connection, FileIdentity file) : connection_(std::move(connection)), file_(std::move(file)) {}
    ReadLease(ReadLease&& other) noexcept
        : connection_(std::exchange(other.connection_, std::nullopt)), file_(std::move(other.file_)) {}
    ReadLease& operator=(ReadLease&&) = delete;
    ~ReadLease();

    Connection& operator*() { return *connection_; }
    Connection* operator->() { return &*connection_; }

private:
    std::optional<Connection> connection_;  // empty once moved from, so only one lease gives it back
    FileIdentity file_;
};

/// Store, read-only, as `open_store_read_only` with the same failure texts ("DB_NOT_FOUND"
/// included), but reusing an idle connection to the same file when there is one. Connections to
/// a file that has since been deleted or replaced are closed, never reused.
std::expected<ReadLease, std::string> borrow_store_read_only();

}  // namespace db
