#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace updates {

/// The package kind the updater installs: a tar of one version folder, unpacked into a
/// folder of versions whose `current` link the launcher and desktop entry follow:
///   {root}/{version}/bin/moravelle, {root}/current -> {version}
inline constexpr std::string_view kBundleType = "tarball";

/// Where and how the running copy of the application is installed.
struct Installation {
    enum class Kind { self_managed, system_package, unmanaged };
    Kind kind = Kind::unmanaged;
    std::filesystem::path executable;   // the running program, links resolved
    std::filesystem::path root;         // self-managed: the folder of versions
    std::filesystem::path version_dir;  // self-managed: the running version's folder
};

/// Tells a self-managed folder install, a copy owned by the system package manager (under
/// /usr, but not /usr/local) and anything else (a build tree) apart from the program's path.
Installation locate_installation(const std::filesystem::path& executable);

/// Unpacks `package` into a new folder `{root}/{version}` and switches `current` to it with one
/// rename. The running version's folder and the one `current` pointed at stay; older versions go.
/// On failure the installed versions and `current` are as they were.
std::expected<void, std::string> install_version(const Installation& installation,
                                                 std::span<const std::uint8_t> package, const std::string& version);

}  // namespace updates
