/*
 * Gathers the built-in settings, the entry address and the zoom file into the one value the window
 * is opened from. A missing entry asset is reported as an error before any window exists.
 */
#include "shell/shell_config.h"

#include <algorithm>

#include <fmt/format.h>

#include "lib/app_settings.h"
#include "shell/page_origin.h"

namespace shell {

// Checked at compile time, so a default size below the minimum never gets into a build.
static_assert(lib::settings::window_min_width <= lib::settings::window_width &&
              lib::settings::window_min_height <= lib::settings::window_height);

std::expected<ShellConfig, std::string> build_shell_config(std::span<const lib::EmbeddedAsset> assets) {
    namespace settings = lib::settings;
    const std::string entry_path = fmt::format("/{}", settings::page_entry);
    if (std::ranges::none_of(assets, [&](const lib::EmbeddedAsset& asset) { return asset.path == entry_path; }))
        return std::unexpected(fmt::format("the packaged page has no entry '{}'", settings::page_entry));

    // A failure here only leaves the zoom empty; its error text is dropped.
    const auto zoom = ZoomStore::in_data_folder();
    return ShellConfig{
        .product_name = std::string(settings::product_name),
        .identifier = std::string(settings::identifier),
        .version = std::string(settings::version),
        .window = {.label = std::string(settings::window_label),
                   .title = std::string(settings::window_title),
                   .width = settings::window_width,
                   .height = settings::window_height,
                   .min_width = settings::window_min_width,
                   .min_height = settings::window_min_height},
        .entry_uri = fmt::format("{}{}", kPageOrigin, entry_path),
        .zoom = zoom ? std::optional(*zoom) : std::nullopt,
    };
}

}  // namespace shell
