#pragma once

#include <optional>
#include <span>
#include <string_view>

namespace lib {

/// One file of the page's build output, embedded into the binary at build time.
struct EmbeddedAsset {
    std::string_view path;  // URL path, "/index.html"
    std::string_view mime;
    std::span<const unsigned char> bytes;
};

std::span<const EmbeddedAsset> embedded_assets();

/// The asset for a URL path; "/" means "/index.html". Nothing for an unknown path.
std::optional<EmbeddedAsset> find_embedded_asset(std::string_view path);

}  // namespace lib
