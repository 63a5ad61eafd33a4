#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>

#include "updates/limits.h"

namespace updates {

/// A package whose every entry was checked, with what unpacking it will take.
struct InspectedPackage {
    std::span<const std::uint8_t> bytes;
    std::uint64_t unpacked_bytes = 0;
    std::uint64_t entries = 0;
};

/// Reads `package`, a gzip-compressed tar of one version folder, without writing anything.
/// Refuses entries that are absolute, contain "..", are links leading outside the folder,
/// devices, FIFOs or sockets, and packages beyond `limits.max_entries` or unpacking to more than
/// `limits.max_unpacked_bytes`.
std::expected<InspectedPackage, std::string> inspect_package(std::span<const std::uint8_t> package,
                                                             const Limits& limits);

/// Unpacks an inspected package into the empty folder `into`. Nothing is set-user-id or
/// writable by group or others, and folders stay writable by their owner. Refuses the package
/// when a link, followed on disk through the others, leads outside `into`. On failure `into`
/// may hold part of the package; the caller removes it.
std::expected<void, std::string> extract_package(const InspectedPackage& package, const std::filesystem::path& into);

}  // namespace updates
