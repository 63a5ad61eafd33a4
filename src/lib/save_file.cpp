#include "lib/save_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <expected>
#include <string>

#include <fmt/format.h>

#include "util/posix_file.h"

namespace lib {
namespace {

namespace fs = std::filesystem;
using util::create_sibling;
using util::errno_text;
using util::write_all;

/// Replaces the file's contents as a whole: the bytes go to a sibling that is renamed over
/// the target, so a failed write never leaves a truncated file in place of the old one.
std::expected<void, std::string> replace_file(const fs::path& target, std::span<const std::uint8_t> bytes) {
    fs::path sibling;
    const int fd = create_sibling(target, 0666, sibling);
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

}  // namespace

fs::path target_path(const fs::path& chosen, std::string_view extension) {
    if (chosen.has_extension()) return chosen;
    fs::path target = chosen;
    target += fmt::format(".{}", extension);
    return target;
}

CommandResult save_chosen_file(const std::optional<fs::path>& chosen, std::string_view extension,
                               std::span<const std::uint8_t> bytes, std::string_view failure) {
    nlohmann::ordered_json answer;
    if (!chosen) {
        answer["saved"] = false;
        answer["path"] = nullptr;
        return answer;
    }
    const fs::path target = target_path(*chosen, extension);
    if (auto written = replace_file(target, bytes); !written)
        return std::unexpected(fmt::format("{}: {}", failure, written.error()));
    answer["saved"] = true;
    answer["path"] = util::display_path(target);
    return answer;
}

CommandResult save_through_dialog(Services& services, const SaveDialogRequest& request,
                                  std::span<const std::uint8_t> bytes, std::string_view failure) {
    if (services.save_dialog == nullptr) return std::unexpected("Saving files is not available in the dev server.");
    return save_chosen_file(services.save_dialog->ask_save_path(request), request.filter_extension, bytes, failure);
}

}  // namespace lib
