#pragma once

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "updates/limits.h"
#include "updates/semver.h"

namespace updates {

/// A newer release that the endpoint offers for this machine.
struct Release {
    std::string version;
    std::optional<std::string> notes;
    std::string url;        // where the signed package is downloaded from (HTTPS)
    std::string signature;  // Base64 of the package's minisign signature file
};

/// Reads the manifest `body`: the release it offers when its version is newer than `current`,
/// nothing when it is not. `platform_names` are looked up in `platforms` in their order.
std::expected<std::optional<Release>, std::string> read_manifest(std::string_view body, const Version& current,
                                                                 std::span<const std::string> platform_names);

}  // namespace updates
