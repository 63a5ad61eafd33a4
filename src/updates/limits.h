#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

#include "util/bounded_json.h"

namespace updates {

/// How much time, data and disk the updater gives a release before it gives up. The defaults
/// are the product's; tests pass small values.
struct Limits {
    std::chrono::milliseconds check_timeout{30'000};             // the whole manifest request
    std::chrono::milliseconds download_timeout{10 * 60 * 1000};  // the whole package download
    std::uint64_t max_package_bytes = 256ull * 1024 * 1024;      // the download
    std::uint64_t max_unpacked_bytes = 1024ull * 1024 * 1024;    // the files it unpacks to
    std::uint64_t max_entries = 50'000;                          // files, folders and links in it
};

/// A release manifest is small; anything beyond these bounds is not one.
inline constexpr util::JsonLimits kManifestBounds{.max_bytes = 1024 * 1024, .max_depth = 16};

/// Of an answer that is not a success only the status counts; this much of its body is read so
/// that the connection ends cleanly, the rest is not waited for.
inline constexpr std::size_t kMaxErrorBodyBytes = 64 * 1024;

/// A byte count as the updater's texts show it: "64 bytes", "256 MiB", "3.7 GiB".
std::string size_text(std::uint64_t bytes);

}  // namespace updates
