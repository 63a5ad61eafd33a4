/*
 * Words a byte count for messages: plain bytes below 1 MiB, then the largest unit that divides it
 * evenly, or else one decimal.
 */
#include "updates/limits.h"

#include <fmt/format.h>

namespace updates {

std::string size_text(std::uint64_t bytes) {
    constexpr std::uint64_t mib = 1024 * 1024, gib = 1024 * mib;
    if (bytes < mib) return fmt::format("{} bytes", bytes);
    if (bytes % gib == 0) return fmt::format("{} GiB", bytes / gib);
    // 1536 MiB comes out as "1536 MiB", not "1.5 GiB".
    if (bytes % mib == 0) return fmt::format("{} MiB", bytes / mib);
    if (bytes < gib) return fmt::format("{:.1f} MiB", static_cast<double>(bytes) / mib);
    return fmt::format("{:.1f} GiB", static_cast<double>(bytes) / gib);
}

}  // namespace updates
