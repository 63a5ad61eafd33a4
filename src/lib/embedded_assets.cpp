/*
 * Finds a built-in asset by scanning for an exact URL path; an empty path counts as "/".
 */
#include "lib/embedded_assets.h"

namespace lib {

std::optional<EmbeddedAsset> find_embedded_asset(std::string_view path) {
    if (path == "/" || path.empty()) path = "/index.html";
    for (const EmbeddedAsset& asset : embedded_assets())
        if (asset.path == path) return asset;
    return std::nullopt;
}

}  // namespace lib
