#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>

#include "updates/https_get.h"
#include "updates/limits.h"

namespace updates {

/// A downloaded package, held in an unnamed temporary file and mapped for reading;
/// nothing of it remains on disk once the object is gone.
class DownloadedPackage {
public:
    explicit DownloadedPackage(int fd);  // takes the file
    DownloadedPackage(DownloadedPackage&& other) noexcept;
    DownloadedPackage& operator=(DownloadedPackage&&) = delete;
    ~DownloadedPackage();

    int fd() const { return fd_; }
    /// Maps the file's first `size` bytes; false (with errno) when that fails.
    bool map(std::size_t size);
    std::span<const std::uint8_t> bytes() const { return {data_, size_}; }

private:
    int fd_;
    std::size_t size_ = 0;
    const std::uint8_t* data_ = nullptr;
};

/// Downloads the package at `url`, writing the "Downloading update: {received} / {total}" record
/// after each piece, refusing anything larger than `limits.max_package_bytes` and giving up
/// after `limits.download_timeout`.
std::expected<DownloadedPackage, std::string> download_package(const std::string& url, const Transport& transport,
                                                               const Limits& limits);

}  // namespace updates
