/*
 * Takes a non-blocking flock on a folder and ties it to the life of one object.
 */
#include "updates/install_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include <fmt/format.h>

#include "util/posix_file.h"

namespace updates {

std::expected<InstallLock, std::string> InstallLock::acquire(const std::filesystem::path& root) {
    const int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return std::unexpected(fmt::format("cannot open {}: {}", root.string(), util::errno_text(errno)));
    // Owns the descriptor before the lock is tried, so a failed flock closes it too.
    InstallLock lock(fd);
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
        return std::unexpected(errno == EWOULDBLOCK
                                   ? std::string("another update is being installed")
                                   : fmt::format("cannot lock {}: {}", root.string(), util::errno_text(errno)));
    return lock;
}

// The moved-from object keeps -1, so the descriptor is closed, and the lock released, just once.
InstallLock::InstallLock(InstallLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

InstallLock::~InstallLock() {
    if (fd_ >= 0) ::close(fd_);
}

}  // namespace updates
