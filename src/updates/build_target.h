#pragma once

#include <string_view>

namespace updates {

/// The platform this build runs on, as the endpoint's {{target}} and {{arch}} and a release's
/// trusted comment name it. The architecture is fixed when the program is compiled
/// (src/updates/CMakeLists.txt), never asked of the kernel.
inline constexpr std::string_view kTarget = "linux";
inline constexpr std::string_view kArch = MORAVELLE_ARCH;

}  // namespace updates
