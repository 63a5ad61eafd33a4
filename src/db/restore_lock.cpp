/*
 * Guards the store with flock on a lock file in the data folder: for_restore asks for it
 * exclusively and gives up at the first refusal, while for_sync asks for it shared and retries
 * briefly. The returned RestoreLock owns the descriptor, so the lock lasts until that object, or
 * the one it was moved into, is destroyed.
 */
#include "db/restore_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>
#include <utility>

#include <fmt/format.h>

#include "db/location.h"
#include "util/posix_file.h"

namespace db {
namespace {

constexpr int kSyncRetries = 20;
constexpr std::chrono::milliseconds kSyncRetryPause{10};

/// The lock file, beside the store.
int open_lock_file(const std::filesystem::path& folder) {
    // Each call opens the file anew, and flock treats separate opens as separate holders, so two
    // locks conflict even within one process. O_CLOEXEC keeps a launched program from inheriting
    // the descriptor and prolonging the lock.
    return ::open((folder / "moravelle.sqlite.restore-lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
}

/// Takes the lock without waiting: the one who holds it may hold it for minutes.
bool take(int fd, int operation) {
    // On failure errno is left as flock set it; callers tell a held lock from other errors by
    // EWOULDBLOCK.
    int result = 0;
    do result = ::flock(fd, operation | LOCK_NB);
    while (result != 0 && errno == EINTR);
    return result == 0;
}

}  // namespace

std::expected<RestoreLock, std::string> RestoreLock::for_restore() {
    auto folder = application_data_folder();
    if (!folder) return std::unexpected(folder.error());
    if (auto made = util::create_private_folder(*folder); !made)
        return std::unexpected(fmt::format("the restore could not be locked ({})", made.error()));
    RestoreLock lock(open_lock_file(*folder));
    if (lock.fd_ < 0 || !take(lock.fd_, LOCK_EX)) {
        if (errno == EWOULDBLOCK) return std::unexpected("a sync is running; try again when it has finished");
        return std::unexpected(fmt::format("the restore could not be locked ({})", util::errno_text(errno)));
    }
    return lock;
}

std::expected<RestoreLock, std::string> RestoreLock::for_sync() {
    auto folder = application_data_folder();
    if (!folder) return std::unexpected(folder.error());
    RestoreLock lock(open_lock_file(*folder));
    // With O_CREAT, ENOENT means the folder is missing; the lock returned then holds no
    // descriptor.
    if (lock.fd_ < 0 && errno == ENOENT) return lock;
    // The tidy-up at start holds the lock alone for a moment only; a restore holds it for seconds.
    bool taken = lock.fd_ >= 0 && take(lock.fd_, LOCK_SH);
    // Up to 20 pauses of 10 ms, about 200 ms in all; any error other than EWOULDBLOCK ends the
    // loop at once.
    for (int retry = 0; !taken && errno == EWOULDBLOCK && retry < kSyncRetries; ++retry) {
        std::this_thread::sleep_for(kSyncRetryPause);
        taken = take(lock.fd_, LOCK_SH);
    }
    if (!taken) {
        if (errno == EWOULDBLOCK) return std::unexpected(std::string(kRestoreUnderWay));
        return std::unexpected(
            fmt::format("Sync not started: the restore lock could not be read ({})", util::errno_text(errno)));
    }
    return lock;
}

RestoreLock::RestoreLock(RestoreLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

RestoreLock::~RestoreLock() {
    if (fd_ >= 0) ::close(fd_);  // closing releases the lock
}

}  // namespace db
