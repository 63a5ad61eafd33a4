#include "util/posix_file.h"

#include <unistd.h>

#include <cerrno>
#include <memory>
#include <system_error>

#include <glib.h>

namespace util {

std::string errno_text(int error) { return std::system_category().message(error); }

bool write_all(int fd, std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
    return true;
}

std::string display_path(const std::filesystem::path& path) {
    const std::unique_ptr<gchar, decltype(&g_free)> name(g_filename_display_name(path.c_str()), g_free);
    return name.get();
}

}  // namespace util
