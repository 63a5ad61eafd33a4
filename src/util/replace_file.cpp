/*
 * Writes the new contents beside the target, syncs and closes them, and only then publishes them
 * under the target's name; if a step after the sibling's creation fails, the sibling is removed.
 */
#include "util/replace_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "util/posix_file.h"

namespace util {

namespace fs = std::filesystem;

std::expected<void, std::string> replace_file(const fs::path& target, std::span<const std::uint8_t> bytes,
                                              mode_t new_file_mode, ExistingFile existing) {
    fs::path sibling;
    const int fd = create_sibling(target, new_file_mode, sibling);
    if (fd < 0) return std::unexpected(errno_text(errno));

    struct stat current {};
    const bool keep_mode = ::stat(target.c_str(), &current) == 0;
    // fchmod ignores the umask, unlike the mode given at creation. The chain stops at the first
    // failure, so errno on the next line belongs to that step.
    const bool ok =
        (!keep_mode || ::fchmod(fd, current.st_mode & 07777) == 0) && write_all(fd, bytes) && ::fsync(fd) == 0;
    int error = ok ? 0 : errno;
    if (::close(fd) != 0 && error == 0) error = errno;
    std::expected<void, std::string> published = std::unexpected(errno_text(error));
    if (error == 0) published = publish_file(sibling, target, existing);
    if (!published) ::unlink(sibling.c_str());
    return published;
}

}  // namespace util
