#include "util/replace_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "util/posix_file.h"

namespace util {

namespace fs = std::filesystem;

std::expected<void, std::string> replace_file(const fs::path& target, std::span<const std::uint8_t> bytes,
                                              mode_t new_file_mode) {
    fs::path sibling;
    const int fd = create_sibling(target, new_file_mode, sibling);
    if (fd < 0) return std::unexpected(errno_text(errno));

    struct stat existing {};
    const bool keep_mode = ::stat(target.c_str(), &existing) == 0;
    const bool ok =
        (!keep_mode || ::fchmod(fd, existing.st_mode & 07777) == 0) && write_all(fd, bytes) && ::fsync(fd) == 0;
    int error = ok ? 0 : errno;
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error == 0 && ::rename(sibling.c_str(), target.c_str()) != 0) error = errno;
    if (error != 0) {
        ::unlink(sibling.c_str());
        return std::unexpected(errno_text(error));
    }
    return {};
}

}  // namespace util
