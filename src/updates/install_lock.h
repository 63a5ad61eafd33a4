#pragma once

#include <expected>
#include <filesystem>
#include <string>

namespace updates {

/// An exclusive hold on a folder of versions, so two installs never interleave. The lock is on
/// the folder itself, so it leaves nothing behind, and it ends with the process.
class InstallLock {
public:
    /// The hold on `root`, or "another update is being installed".
    static std::expected<InstallLock, std::string> acquire(const std::filesystem::path& root);

    InstallLock(InstallLock&& other) noexcept;
    InstallLock& operator=(InstallLock&&) = delete;
    ~InstallLock();

    /// The locked folder, open for reading: what is flushed after its entries change.
    int folder() const { return fd_; }

private:
    explicit InstallLock(int fd) : fd_(fd) {}
    int fd_;
};

}  // namespace updates
