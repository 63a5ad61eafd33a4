/*
 * Builds the diagnostics archive and hands it over in one of two ways: written to a file the user
 * picks, or returned as base64 text. Both go through make_diagnostics, which supplies this
 * program's identity and logs folder along with the monitor link. The contents command builds no
 * archive; it only lists what would go in.
 */
#include "lib/diagnostics_commands.h"

#include <memory>

#include <glib.h>

#include "db/location.h"
#include "lib/app_settings.h"
#include "lib/build_info.h"
#include "lib/save_dialog.h"
#include "lib/save_file.h"

namespace lib {
namespace {

diagnose::Application this_application() {
    return {
        .name = std::string(settings::product_name),
        .version = std::string(settings::version),
        .build = {{"type", build_info::type}, {"compiler", build_info::compiler}, {"revision", build_info::revision}},
    };
}

}  // namespace

// The error text is dropped here: callers get an empty path rather than a failure.
std::filesystem::path diagnostics_logs_folder() { return db::logs_folder().value_or(std::filesystem::path()); }

std::expected<diagnose::Archive, std::string> make_diagnostics(monitor_link::Link& link,
                                                               const std::optional<std::string>& dump_ble_id) {
    return diagnose::build_archive(
        link,
        {.application = this_application(), .logs_folder = diagnostics_logs_folder(), .dump_ble_id = dump_ble_id});
}

CommandResult diagnostics_contents(const Args& /*args*/, Services& /*services*/) {
    nlohmann::ordered_json files = nlohmann::ordered_json::array();
    // nullopt stands for no characteristic dump, the same choice the two archive commands below
    // make, so the list describes what they build.
    for (const diagnose::ContentItem& item : diagnose::contents(diagnostics_logs_folder(), std::nullopt))
        files.push_back({{"name", item.name}, {"description", item.description}});
    return nlohmann::ordered_json{{"files", std::move(files)}, {"not_included", diagnose::kNotIncluded}};
}

CommandResult save_diagnostics(const Args& /*args*/, Services& services) {
    if (services.save_dialog == nullptr) return std::unexpected(std::string(kNoSaveDialog));
    // The archive is built before the dialog opens because the suggested file name comes from it.
    auto archive = make_diagnostics(link_of(services), std::nullopt);
    if (!archive) return std::unexpected(archive.error());
    const auto chosen = services.save_dialog->ask_save_path({
        .title = "Save Diagnostics",
        .filter_name = "Compressed archive",
        .filter_extension = "tar.gz",
        .suggested_name = archive->file_name,
    });
    // Owner-only, like the data folder it describes.
    return save_chosen_file(
        chosen, archive->bytes,
        {.default_extension = ".tar.gz", .failure = "Failed to save diagnostics", .new_file_mode = 0600});
}

CommandResult diagnostics_archive(const Args& /*args*/, Services& services) {
    auto archive = make_diagnostics(link_of(services), std::nullopt);
    if (!archive) return std::unexpected(archive.error());
    // GLib allocates the text, so g_free must release it; the JSON below takes its own copy before
    // that happens. Three bytes become four characters.
    const std::unique_ptr<gchar, decltype(&g_free)> encoded(
        g_base64_encode(archive->bytes.data(), archive->bytes.size()), g_free);
    return nlohmann::ordered_json{{"file_name", archive->file_name}, {"bytes_base64", encoded.get()}};
}

}  // namespace lib
