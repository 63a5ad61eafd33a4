#pragma once

// Keeps syncs and a restore apart across every process on the store (the window, varnolite and
// its timer): a sync holds the lock shared from the moment it reads whom a monitor belongs to
// until its readings are stored, a restore holds it alone from its last check to the end of the
// swap. Otherwise a sync could file readings under the old store's ids in the new one.

#include <expected>
#include <string>
#include <string_view>

namespace db {

/// What a sync that finds a restore under way says.
inline constexpr std::string_view kRestoreUnderWay =
    "Sync not started: Moravelle is restoring a backup. Sync again when the restore has finished.";

class RestoreLock {
public:
    /// Taken by a restore; fails with "a sync is running" while any sync holds the lock.
    static std::expected<RestoreLock, std::string> for_restore();
    /// Taken by a sync; fails with `kRestoreUnderWay` while a restore holds it (after a fifth of a
    /// second, which outlasts the tidy-up at start that holds it too). Without a data
    /// folder there is no store to restore into or sync with, and nothing to hold.
    static std::expected<RestoreLock, std::string> for_sync();

    RestoreLock(RestoreLock&& other) noexcept;
    RestoreLock& operator=(RestoreLock&&) = delete;
    ~RestoreLock();

private:
    explicit RestoreLock(int fd) noexcept : fd_(fd) {}
    int fd_;
};

}  // namespace db
