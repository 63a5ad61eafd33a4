#include "db/backup.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include <fmt/format.h>

#include "db/location.h"
#include "db/statement.h"
#include "util/posix_file.h"
#include "util/publish_file.h"

namespace db {
namespace {

namespace fs = std::filesystem;

// Health readings and pairing keys.
constexpr mode_t kPrivateFile = 0600;

}  // namespace

std::expected<void, std::string> write_backup(Connection& source, const fs::path& target, ExistingFile existing) {
    fs::path part;
    const int fd = util::create_sibling(target, kPrivateFile, part);
    if (fd < 0) return std::unexpected(util::errno_text(errno));
    ::close(fd);
    // VACUUM INTO fills an empty file and keeps its mode. `part` starts with the target's folder
    // or a dot, never with "file:", so it is never read as a URI.
    auto written = execute(source, "VACUUM INTO ?1", "cannot copy the database", part.string());
    // SQLite leaves the copy to the page cache.
    if (written && !util::flush_to_disk(part)) written = std::unexpected(util::errno_text(errno));
    if (written) written = util::publish_file(part, target, existing);
    if (!written) ::unlink(part.c_str());
    return written;
}

std::expected<void, std::string> backup_store(const fs::path& target, ExistingFile existing) {
    if (!target.is_absolute())
        return std::unexpected(fmt::format("Failed to write backup: '{}' is not an absolute path", target.string()));
    if (is_store_file(target)) return std::unexpected(fmt::format("Failed to write backup: {}", own_data_file(target)));
    auto store = open_store_read_only();
    if (!store) return std::unexpected(store.error());
    if (auto written = write_backup(*store, target, existing); !written)
        return std::unexpected(fmt::format("Failed to write backup: {}", written.error()));
    return {};
}

}  // namespace db
