#include "lib/save_pdf_report.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <expected>
#include <string>

#include <fmt/format.h>

#include "lib/save_dialog.h"
#include "lib/save_file.h"
#include "util/posix_file.h"

namespace lib {
namespace {

namespace fs = std::filesystem;
using util::create_sibling;
using util::errno_text;
using util::write_all;

/// Replaces the file's contents as a whole: the bytes go to a sibling that is renamed over
/// the target, so a failed write never leaves a truncated report in place of the old one.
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

CommandResult save_pdf_to(const std::optional<fs::path>& chosen, std::span<const std::uint8_t> bytes) {
    nlohmann::ordered_json answer;
    if (!chosen) {
        answer["saved"] = false;
        answer["path"] = nullptr;
        return answer;
    }
    const fs::path target = target_path(*chosen, "pdf");
    if (auto written = replace_file(target, bytes); !written)
        return std::unexpected(fmt::format("Failed to save PDF file: {}", written.error()));
    answer["saved"] = true;
    answer["path"] = util::display_path(target);
    return answer;
}

CommandResult save_pdf_report(const Args& args, Services& services) {
    const auto& bytes = args.bytes("bytes");
    if (bytes.empty()) return std::unexpected("PDF data is empty.");
    if (services.save_dialog == nullptr) return std::unexpected("Saving files is not available in the dev server.");
    const auto chosen = services.save_dialog->ask_save_path({
        .title = "Save Blood Pressure Report",
        .filter_name = "PDF document",
        .filter_extension = "pdf",
        .suggested_name = args.text("defaultFileName"),
    });
    return save_pdf_to(chosen, bytes);
}

}  // namespace lib
