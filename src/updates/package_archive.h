#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>

namespace updates {

/// Unpacks `package`, a gzip-compressed tar of one version folder, into the empty folder `into`.
/// Refuses entries that are absolute, contain "..", are links leading outside the folder,
/// devices, FIFOs or sockets. On failure `into` may hold part of the package; the caller
/// removes it.
std::expected<void, std::string> extract_package(std::span<const std::uint8_t> package,
                                                 const std::filesystem::path& into);

}  // namespace updates
