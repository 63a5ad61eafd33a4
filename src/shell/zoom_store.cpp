/*
 * Keeps the window's zoom in one key of a small key file in the data folder. Loading turns a
 * missing file or value into the default zoom, so callers get a level they can show; saving
 * reports its errors and writes the file back around the keys it read.
 */
#include "shell/zoom_store.h"

#include <cerrno>
#include <memory>

#include <fmt/format.h>
#include <glib.h>

#include "db/location.h"
#include "shell/zoom_steps.h"

namespace shell {
namespace {

constexpr const char* kFileName = "window.ini";
constexpr const char* kGroup = "window";
constexpr const char* kZoomKey = "zoom";
constexpr int kPrivateFolder = 0700;

using KeyFile = std::unique_ptr<GKeyFile, decltype(&g_key_file_free)>;

KeyFile new_key_file() { return {g_key_file_new(), &g_key_file_free}; }

// Takes over the error and frees it, so the caller must not touch it again; it must not be null.
std::string take_message(GError* error) {
    std::string message = error->message;
    g_error_free(error);
    return message;
}

}  // namespace

std::expected<ZoomStore, std::string> ZoomStore::in_data_folder() {
    auto folder = db::application_data_folder();
    if (!folder) return std::unexpected(folder.error());
    return ZoomStore(*folder / kFileName);
}

double ZoomStore::load() const {
    const KeyFile keys = new_key_file();
    if (!g_key_file_load_from_file(keys.get(), file_.c_str(), G_KEY_FILE_NONE, nullptr)) return kDefaultZoom;
    GError* error = nullptr;
    const double level = g_key_file_get_double(keys.get(), kGroup, kZoomKey, &error);
    // A bare result of 0 would not tell a missing or malformed value from a stored 0, so the error
    // decides.
    if (error != nullptr) {
        g_error_free(error);
        return kDefaultZoom;
    }
    // A stored 3 comes back as 2.0, and 0.1 as 0.5.
    return usable_zoom(level);
}

std::expected<void, std::string> ZoomStore::save(double level) const {
    if (g_mkdir_with_parents(file_.parent_path().c_str(), kPrivateFolder) != 0)
        return std::unexpected(fmt::format("Failed to create {}: {}", file_.parent_path().string(), g_strerror(errno)));
    // Whatever else the file holds stays as it is.
    const KeyFile keys = new_key_file();
    // The result is ignored because a first save finds no file; the keys then start empty.
    g_key_file_load_from_file(keys.get(), file_.c_str(), G_KEY_FILE_KEEP_COMMENTS, nullptr);
    g_key_file_set_double(keys.get(), kGroup, kZoomKey, level);
    // Written to a new file that is then renamed over the old one.
    GError* error = nullptr;
    if (!g_key_file_save_to_file(keys.get(), file_.c_str(), &error))
        return std::unexpected(fmt::format("Failed to save the window's zoom: {}", take_message(error)));
    return {};
}

}  // namespace shell
