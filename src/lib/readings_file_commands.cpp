/*
 * Carries CSV text between the page and files the user picks, without parsing it. Saving hands the
 * page's text and the chosen path to `save_chosen_file`; opening reads the chosen file through
 * `read_readings_file` and answers its text. Both answer an error when `Services` holds no dialog.
 */
#include "lib/readings_file_commands.h"

#include <expected>
#include <fstream>
#include <memory>
#include <span>
#include <string>
#include <system_error>

#include <fmt/format.h>
#include <glib.h>

#include "lib/open_dialog.h"
#include "lib/save_dialog.h"
#include "lib/save_file.h"
#include "util/posix_file.h"

namespace lib {

std::expected<std::string, std::string> read_readings_file(const std::filesystem::path& path) {
    std::error_code error;
    // The size is asked for first, so that an oversized file is refused before memory is reserved
    // for it. The `error_code` overload reports a missing file as an error value instead of
    // throwing.
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error) return std::unexpected(error.message());
    if (size > kMaxReadingsFileBytes)
        return std::unexpected(fmt::format("the file is larger than {} MB", kMaxReadingsFileBytes / (1024 * 1024)));
    std::ifstream in(path, std::ios::binary);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    // Covers a file that could not be opened as well as one that yields fewer bytes than its size
    // promised. An empty file passes and gives empty text.
    if (!in.read(bytes.data(), static_cast<std::streamsize>(bytes.size())))
        return std::unexpected(util::errno_text(errno));
    // GLib returns a newly allocated string that must be released with `g_free`, hence the custom
    // deleter; the return below copies it.
    const std::unique_ptr<gchar, decltype(&g_free)> text(
        g_utf8_make_valid(bytes.data(), static_cast<gssize>(bytes.size())), g_free);
    return std::string(text.get());
}

CommandResult save_readings_csv(const Args& args, Services& services) {
    const std::string& text = args.text("text");
    // Views the argument's text without copying, so `args` must stay alive until the write is
    // done.
    const std::span bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    if (services.save_dialog == nullptr) return std::unexpected(std::string(kNoSaveDialog));
    const auto chosen = services.save_dialog->ask_save_path({
        .title = "Save Readings as CSV",
        .filter_name = "CSV file",
        .filter_extension = "csv",
        .suggested_name = args.text("defaultFileName"),
    });
    return save_chosen_file(chosen, bytes,
                            {.default_extension = ".csv", .failure = "Failed to save CSV file", .new_file_mode = 0666});
}

CommandResult open_readings_csv(const Args&, Services& services) {
    if (services.open_dialog == nullptr) return std::unexpected("Opening files is not available in the dev server.");
    const auto chosen = services.open_dialog->ask_open_path({
        .title = "Import Readings from CSV",
        .filter_name = "CSV file",
        .filter_extension = "csv",
    });
    // Cancelling is a successful answer of null, not an error.
    if (!chosen) return nullptr;
    auto text = read_readings_file(*chosen);
    if (!text)
        return std::unexpected(fmt::format("Failed to read '{}': {}", util::display_path(*chosen), text.error()));
    return nlohmann::ordered_json{{"path", util::display_path(*chosen)}, {"text", std::move(*text)}};
}

}  // namespace lib
