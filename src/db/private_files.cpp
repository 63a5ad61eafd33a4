#include "db/private_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <system_error>

#include <fmt/format.h>

#include "db/location.h"
#include "util/logging.h"
#include "util/posix_file.h"

namespace db {
namespace {

namespace fs = std::filesystem;

// Health readings and pairing keys: nobody but the owner may read or list them.
constexpr fs::perms kPrivateFolder = fs::perms::owner_all;
constexpr fs::perms kPrivateFile = fs::perms::owner_read | fs::perms::owner_write;
constexpr fs::perms kOthers = fs::perms::group_all | fs::perms::others_all;

void narrow(const fs::path& path, fs::perms wanted) {
    std::error_code error;
    const fs::perms current = fs::status(path, error).permissions();
    if (error || (current & kOthers) == fs::perms::none) return;
    auto log = util::logger(util::kLibTarget);
    fs::permissions(path, wanted, error);
    if (error) {
        log->warn("Could not make {} private: {}", path.string(), error.message());
        return;
    }
    log->warn("Made {} private: mode {:04o} -> {:04o}", path.string(), static_cast<unsigned>(current),
              static_cast<unsigned>(wanted));
}

}  // namespace

std::expected<void, std::string> create_private_store(const fs::path& database) {
    if (auto created = util::create_private_folder(database.parent_path()); !created)
        return std::unexpected(fmt::format("Failed to create DB directory: {}", created.error()));
    // O_EXCL: a file that appeared meanwhile is left as it is. Any failure here is SQLite's to
    // report when it opens the file.
    if (const int fd = ::open(database.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600); fd >= 0) ::close(fd);
    return {};
}

void narrow_store_permissions(const fs::path& database) {
    narrow(database.parent_path(), kPrivateFolder);
    for (const fs::path& file : {database, wal_path(database), shm_path(database)}) narrow(file, kPrivateFile);
}

}  // namespace db
