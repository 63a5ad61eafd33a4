/*
 * Streams an update package into a temporary file and maps it into memory for reading.
 * `download_package` gives the file to a `DownloadedPackage` before the transfer starts, and the
 * callback appends each piece while enforcing the size limit. The mapping is made last, once the
 * full length is known, and the object then carries both descriptor and mapping to the caller.
 */
#include "updates/download.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <utility>

#include <fmt/format.h>

#include "util/logging.h"
#include "util/posix_file.h"

namespace updates {
namespace {

using util::errno_text;
using util::write_all;

/// A temporary file that no other process can open by name.
std::expected<int, std::string> unnamed_temp_file() {
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::temp_directory_path(error);
    if (error) return std::unexpected(fmt::format("cannot create a temporary file: {}", error.message()));
    std::string pattern = (folder / "moravelle-update-XXXXXX").string();
    // `mkostemp` writes the real name over the X's, so `pattern` must be writable and is what
    // `unlink` needs next. The file itself lives on until its descriptor is closed.
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) return std::unexpected(fmt::format("cannot create a temporary file: {}", errno_text(errno)));
    ::unlink(pattern.c_str());
    return fd;
}

}  // namespace

DownloadedPackage::DownloadedPackage(int fd) : fd_(fd) {}

bool DownloadedPackage::map(std::size_t size) {
    // `mmap` refuses a length of 0, so an empty file is left unmapped and `bytes()` gives an empty
    // span.
    if (size == 0) return true;
    void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd_, 0);
    if (mapped == MAP_FAILED) return false;
    data_ = static_cast<const std::uint8_t*>(mapped);
    size_ = size;
    return true;
}

// The source is left with -1 and null, so its destructor does nothing. Otherwise the file would be
// closed and the memory unmapped twice.
DownloadedPackage::DownloadedPackage(DownloadedPackage&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      size_(std::exchange(other.size_, 0)),
      data_(std::exchange(other.data_, nullptr)) {}

DownloadedPackage::~DownloadedPackage() {
    if (data_ != nullptr) ::munmap(const_cast<std::uint8_t*>(data_), size_);
    if (fd_ >= 0) ::close(fd_);
}

std::expected<DownloadedPackage, std::string> download_package(const std::string& url, const Transport& transport,
                                                               const Limits& limits) {
    const auto fd = unnamed_temp_file();
    if (!fd) return std::unexpected(fd.error());
    // From here the package owns the descriptor, so each early return below closes it.
    DownloadedPackage package(*fd);
    const std::uint64_t max_bytes = limits.max_package_bytes;

    const auto log = util::logger(util::kLibTarget);
    std::uint64_t received = 0;
    const auto status = https_get(
        {.url = url, .accept = "application/octet-stream", .total_timeout = limits.download_timeout}, transport,
        [&](std::span<const std::uint8_t> piece, std::uint64_t announced) -> std::expected<void, std::string> {
            // The announced size can stop an oversized download at its first piece; the running
            // total catches one that sends more than it announced. With a limit of 100, pieces of
            // 60 and 50 make 110, and the second is refused before it is written.
            received += piece.size();
            if (announced > max_bytes || received > max_bytes)
                return std::unexpected(fmt::format("the update package is larger than {}", size_text(max_bytes)));
            if (!write_all(package.fd(), piece))
                return std::unexpected(fmt::format("cannot store the download: {}", errno_text(errno)));
            log->info("Downloading update: {} / {}", received, announced);
            return {};
        });
    if (!status) return std::unexpected(status.error());
    // A completed exchange can still be a refusal, such as 404. Whatever was written goes away
    // with `package`.
    if (*status < 200 || *status > 299)
        return std::unexpected(fmt::format("Download request failed with status: {}", *status));
    log->info("Download complete, installing update...");

    // Each received piece was written in full, so `received` is also the length of the file.
    if (!package.map(static_cast<std::size_t>(received)))
        return std::unexpected(fmt::format("cannot read the download back: {}", errno_text(errno)));
    return package;
}

}  // namespace updates
