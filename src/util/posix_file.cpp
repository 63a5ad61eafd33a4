/*
 * Wraps the POSIX calls that file-writing code shares: complete writes, flushing by path,
 * exclusive creation of a sibling file and of a private folder, and printable paths. The helpers
 * that work on descriptors report failure through errno, so a caller must read it before making
 * another call that may change it. The folder helper returns the error as text instead.
 */
#include "util/posix_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <random>
#include <system_error>

#include <fmt/format.h>
#include <glib.h>

namespace util {

std::string errno_text(int error) { return std::system_category().message(error); }

bool write_all(int fd, std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            // A signal interrupted the call before it wrote anything, so the same span is tried
            // again.
            if (errno == EINTR) continue;
            return false;
        }
        bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
    return true;
}

bool flush_to_disk(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool synced = ::fsync(fd) == 0;
    // close may overwrite errno, so the result of fsync is saved first and put back below.
    const int error = errno;
    const bool closed = ::close(fd) == 0;
    if (!synced) errno = error;
    return synced && closed;
}

std::string display_path(const std::filesystem::path& path) {
    const std::unique_ptr<gchar, decltype(&g_free)> name(g_filename_display_name(path.c_str()), g_free);
    return name.get();
}

int create_sibling(const std::filesystem::path& target, mode_t mode, std::filesystem::path& sibling) {
    std::random_device random;
    for (int attempt = 0; attempt < 8; ++attempt) {
        sibling = target.parent_path() / fmt::format(".{}.{:08x}.part", target.filename().string(), random());
        const int fd = ::open(sibling.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        // Only a taken name (EEXIST) leads to another try with a new random part; success and
        // other errors return at once.
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

std::expected<void, std::string> create_private_folder(const std::filesystem::path& folder) {
    std::error_code error;
    // mkdir makes a single level, so the parents have to exist before it runs.
    std::filesystem::create_directories(folder.parent_path(), error);
    if (error) return std::unexpected(error.message());
    // mkdir gives the mode at once: still empty, the folder exposes nothing in between.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return std::unexpected(errno_text(errno));
    return {};
}

}  // namespace util
