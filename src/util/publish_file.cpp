/*
 * Moves a finished file to its final name by rename, either over an existing target or only while
 * the name is free. For the latter it asks the kernel for a rename that refuses to replace; where
 * that is not supported, it claims the name with an empty file and renames over that. After a
 * successful move the target's folder is flushed.
 */
#include "util/publish_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include <fmt/format.h>

#include "util/posix_file.h"

namespace util {
namespace {

namespace fs = std::filesystem;

std::string already_exists(const fs::path& target) { return fmt::format("'{}' already exists", target.string()); }

/// A file system or kernel that cannot rename without replacing says so with one of these.
bool unsupported(int error) { return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP || error == EPERM; }

std::expected<void, std::string> rename_keeping(const fs::path& part, const fs::path& target) {
#ifdef RENAME_NOREPLACE
    if (::renameat2(AT_FDCWD, part.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return {};
    if (errno == EEXIST) return std::unexpected(already_exists(target));
    // Other errors, such as ENOSPC, are real failures and end here; the unsupported ones fall
    // through to the reservation.
    if (!unsupported(errno)) return std::unexpected(errno_text(errno));
#endif
    return publish_by_reservation(part, target);
}

}  // namespace

std::expected<void, std::string> publish_by_reservation(const fs::path& part, const fs::path& target) {
    // O_EXCL makes the check and the claim one step, so two callers cannot both take the name.
    const int reserved = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (reserved < 0) return std::unexpected(errno == EEXIST ? already_exists(target) : errno_text(errno));
    ::close(reserved);
    if (std::rename(part.c_str(), target.c_str()) != 0) {
        // unlink may change errno, so the rename's error is saved before the reservation is
        // removed.
        const int error = errno;
        ::unlink(target.c_str());
        return std::unexpected(errno_text(error));
    }
    return {};
}

std::expected<void, std::string> publish_file(const fs::path& part, const fs::path& target, ExistingFile existing) {
    if (existing == ExistingFile::replace) {
        if (std::rename(part.c_str(), target.c_str()) != 0) return std::unexpected(errno_text(errno));
    } else if (auto kept = rename_keeping(part, target); !kept) {
        return kept;
    }
    // The file is in place either way; a folder that cannot be flushed only loses that guarantee.
    (void)flush_to_disk(target.parent_path());
    return {};
}

}  // namespace util
