#pragma once

#include <expected>
#include <optional>
#include <span>
#include <string>

#include "lib/embedded_assets.h"
#include "shell/zoom_store.h"

namespace shell {

struct WindowConfig {
    std::string label;
    std::string title;
    int width = 0;
    int height = 0;
    int min_width = 0;
    int min_height = 0;
};

/// Everything the window needs before it opens.
struct ShellConfig {
    std::string product_name;
    std::string identifier;
    std::string version;
    WindowConfig window;
    std::string entry_uri;          // the page entry under the page's origin
    std::optional<ZoomStore> zoom;  // none where the data folder is unknown: the zoom then lasts one launch
};

/// Builds the configuration from the built-in settings and checks it against the packaged
/// page: a build whose page lacks its entry cannot start.
std::expected<ShellConfig, std::string> build_shell_config(std::span<const lib::EmbeddedAsset> assets);

}  // namespace shell
