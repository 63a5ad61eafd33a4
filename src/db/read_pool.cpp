#include "db/read_pool.h"

#include <sys/stat.h>

#include <mutex>
#include <vector>

#include "db/location.h"

namespace db {
namespace {

// One per thread that reads at once (the window's thread, a few dev-server clients); more
// would only hold page caches nobody uses.
constexpr std::size_t kMaxIdle = 4;

class ReadPool {
public:
    /// An idle connection to `file`; connections to any other file are closed on the way.
    std::optional<Connection> take(const FileIdentity& file) {
        std::vector<Connection> stale;
        const std::lock_guard lock(mutex_);
        if (file != file_) {
            stale.swap(idle_);
            file_ = file;
        }
        if (idle_.empty()) return std::nullopt;
        Connection connection = std::move(idle_.back());
        idle_.pop_back();
        return connection;
    }

    void give_back(Connection connection, const FileIdentity& file) {
        const std::lock_guard lock(mutex_);
        if (file == file_ && idle_.size() < kMaxIdle) idle_.push_back(std::move(connection));
    }

    /// The file is gone: nothing may keep reading it.
    void forget() {
        std::vector<Connection> stale;
        const std::lock_guard lock(mutex_);
        stale.swap(idle_);
        file_ = {};
    }

private:
    std::mutex mutex_;
    FileIdentity file_;
    std::vector<Connection> idle_;
};

ReadPool& pool() {
    static ReadPool instance;
    return instance;
}

std::optional<FileIdentity> identify(const std::filesystem::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
    return FileIdentity{path, info.st_dev, info.st_ino};
}

}  // namespace

ReadLease::~ReadLease() {
    if (connection_) pool().give_back(std::move(*connection_), file_);
}

std::expected<ReadLease, std::string> borrow_store_read_only() {
    auto path = database_path();
    if (!path) return std::unexpected(path.error());
    auto file = identify(*path);
    if (!file) {
        pool().forget();
        return std::unexpected("DB_NOT_FOUND");
    }
    if (auto idle = pool().take(*file)) return ReadLease(std::move(*idle), std::move(*file));
    auto connection = open_store_read_only();
    if (!connection) return std::unexpected(connection.error());
    return ReadLease(std::move(*connection), std::move(*file));
}

}  // namespace db
