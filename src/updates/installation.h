#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "updates/install_lock.h"
#include "updates/limits.h"

namespace updates {

/// The package kind the updater installs: a tar of one version folder, unpacked into a
/// folder of versions whose `current` link the launcher and desktop entry follow:
///   {root}/{version}/bin/moravelle, {root}/current -> {version}
inline constexpr std::string_view kBundleType = "tarball";

/// The file the updater writes into each version folder it installs. Only folders carrying it
/// are ever removed, and it tells a folder of versions from one that merely looks like it.
inline constexpr std::string_view kInstalledMarker = ".installed-by-moravelle";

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
/// A self-managed copy runs from `{root}/{folder}/bin/` beside a `{root}/current` link, where
/// {folder} carries the updater's marker or is named after `running_version` (the first copy,
/// unpacked by hand).
Installation locate_installation(const std::filesystem::path& executable, std::string_view running_version);

/// A finished install: `current` names the new version. `unfinished` says what failed after
/// the switch, when anything did.
struct Installed {
    std::optional<std::string> unfinished;
};

/// Unpacks `package` into `{root}/{version}` (a folder of that name is replaced, never trusted),
/// writes the marker, flushes it all to disk, switches `current` to it with one rename and
/// flushes that. A version not newer than the one `current` names is refused, and the folder
/// `current` names is never replaced. The running version's folder and the one `current` pointed
/// at stay; other marked folders go. A failure before the switch leaves the versions and
/// `current` as they were.
std::expected<Installed, std::string> install_version(const Installation& installation, const InstallLock& lock,
                                                      std::span<const std::uint8_t> package, const std::string& version,
                                                      const Limits& limits);

/// How a version folder is replaced where the file system has no atomic exchange: the old
/// folder moves aside, the new one takes its name, and only then is the old one given to
/// `staging` for removal; if the new one cannot take the name, the old one comes back. Never
/// used on the folder `current` names. Declared for its tests.
std::expected<void, std::string> replace_folder_without_exchange(const std::filesystem::path& staging,
                                                                 const std::filesystem::path& target);

}  // namespace updates
