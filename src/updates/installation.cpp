/*
 * Works out from a program's path how that copy was installed, and adds new versions to a
 * self-managed one. An install first checks the version, the package and the free space, then
 * unpacks into a staging folder inside the root, marks it and flushes it. The folder then gets its
 * version name, and only after another flush does `current` move to it. Folder guards clean up on
 * early returns, while a failure after the switch is reported in the result or logged. The caller
 * holds the install lock throughout, and its descriptor serves for the flushes.
 */
#include "updates/installation.h"

#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <optional>
#include <set>
#include <system_error>

#include <fmt/format.h>

#include "updates/package_archive.h"
#include "updates/semver.h"
#include "util/logging.h"
#include "util/posix_file.h"

namespace updates {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kCurrent = "current";
// make_staging_folder and prune share this prefix: it is how leftovers are recognised later, with
// or without a marker.
constexpr std::string_view kStagingPrefix = ".staging-";

/// Removes a folder it created unless told to keep it.
class StagingFolder {
public:
    explicit StagingFolder(fs::path path) : path_(std::move(path)) {}
    // An error is dropped because this also runs on early returns that already carry their own;
    // what stays behind has the staging prefix or a marker, which prune looks for.
    ~StagingFolder() {
        std::error_code ignored;
        if (!path_.empty()) fs::remove_all(path_, ignored);
    }
    // A copy would make two objects remove the same folder.
    StagingFolder(const StagingFolder&) = delete;
    StagingFolder& operator=(const StagingFolder&) = delete;
    const fs::path& path() const { return path_; }
    void keep() { path_.clear(); }

private:
    fs::path path_;
};

// Does not follow links, so a link with the marker's name does not count. The marker's text is not
// read; a regular file of that name is enough.
bool carries_marker(const fs::path& folder) {
    std::error_code error;
    return fs::is_regular_file(fs::symlink_status(folder / kInstalledMarker, error));
}

// For 100 MiB in 1000 entries on 4096-byte blocks, `needed` is 104857600 + 4096000 = 108953600
// bytes, shown as "103.9 MiB".
std::expected<void, std::string> check_free_space(const fs::path& root, const InspectedPackage& package) {
    struct statvfs space {};
    if (::statvfs(root.c_str(), &space) != 0)
        return std::unexpected(
            fmt::format("cannot read the free space in {}: {}", root.string(), util::errno_text(errno)));
    // Every entry takes at least a block of its own besides its bytes.
    const std::uint64_t needed = package.unpacked_bytes + package.entries * space.f_bsize;
    // f_bavail leaves out the blocks reserved for root and is counted in units of f_frsize, not
    // f_bsize.
    const std::uint64_t available = static_cast<std::uint64_t>(space.f_bavail) * space.f_frsize;
    if (needed > available)
        return std::unexpected(
            fmt::format("not enough free space in {} to unpack the update: it needs {} and {} are free", root.string(),
                        size_text(needed), size_text(available)));
    return {};
}

// Creates the folder inside `root`, because the later rename to the version's name cannot cross
// file systems. mkdtemp writes its chosen characters over the six X, so `pattern` then holds the
// real path.
std::expected<fs::path, std::string> make_staging_folder(const fs::path& root) {
    std::string pattern = (root / fmt::format("{}XXXXXX", kStagingPrefix)).string();
    if (::mkdtemp(pattern.data()) == nullptr)
        return std::unexpected(fmt::format("cannot create a folder in {}: {}", root.string(), util::errno_text(errno)));
    return fs::path(pattern);
}

// Runs on the unpacked folder before it gets its version name, so a package without a usable
// program never becomes a version. A missing file needs no separate test: its status is not that
// of a regular file.
std::expected<void, std::string> check_launcher(const fs::path& folder, const fs::path& launcher) {
    std::error_code error;
    const fs::file_status status = fs::status(folder / launcher, error);
    if (!fs::is_regular_file(status))
        return std::unexpected(fmt::format("the update package does not contain {}", launcher.string()));
    if ((status.permissions() & fs::perms::owner_exec) == fs::perms::none)
        return std::unexpected(fmt::format("the update package's {} is not executable", launcher.string()));
    return {};
}

std::expected<void, std::string> write_marker(const fs::path& folder, const std::string& version) {
    const fs::path marker = folder / kInstalledMarker;
    std::error_code error;
    fs::remove_all(marker, error);  // the package's own, if it brought one
    // O_EXCL makes the open fail if something still has the marker's name, instead of writing into
    // it.
    const int fd = ::open(marker.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    const std::string text = version + "\n";
    const bool written =
        fd >= 0 && util::write_all(fd, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
    // close may change errno, so the cause of a failed open or write is saved first.
    const int saved_errno = errno;
    if (fd >= 0) ::close(fd);
    if (!written)
        return std::unexpected(fmt::format("cannot write {}: {}", marker.string(), util::errno_text(saved_errno)));
    return {};
}

/// Puts the folder `staging` in the place of `target`, which `current` does not name; whatever
/// was there ends up at `staging`, which its owner removes.
std::expected<void, std::string> replace_folder(const fs::path& staging, const fs::path& target) {
    // One atomic exchange, so the name never leads nowhere, even for a moment.
    if (::renameat2(AT_FDCWD, staging.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) == 0) return {};
    // These two mean that the file system or the kernel lacks the exchange, so the slower way is
    // tried; any other error is final.
    if (errno != EINVAL && errno != ENOSYS)
        return std::unexpected(fmt::format("cannot replace {}: {}", target.string(), util::errno_text(errno)));
    return replace_folder_without_exchange(staging, target);
}

/// Refuses a release that is not newer than the one `current` names: an install since this copy
/// started may have moved `current` on, and a stale manifest must not move it back.
std::expected<void, std::string> check_newer_than_current(const fs::path& current, const std::string& version) {
    std::error_code error;
    const std::string installed_name = fs::read_symlink(current, error).filename().string();
    const auto installed = parse_version(installed_name);
    const auto offered = parse_version(version);
    // A missing `current`, or a name that is not a version, does not block the install. The order
    // matters: both values are known to exist before they are compared. With `current` at 1.4.0,
    // an offer of 1.5.0 passes here, and 1.4.0 and 1.3.0 get the two refusals below.
    if (error || !installed || !offered || *offered > *installed) return {};
    if (*offered == *installed)
        return std::unexpected(fmt::format("version {} is already installed; restart Moravelle to use it", version));
    return std::unexpected(
        fmt::format("version {} is older than the installed version {}; nothing was changed", version, installed_name));
}

/// Points `current` at `version` atomically: a new link renamed over the old one.
std::expected<void, std::string> switch_current(const fs::path& root, const std::string& version) {
    // The name is fixed, which works because the lock admits one install at a time. A link left by
    // an interrupted switch is removed first, since creating a link fails where one exists.
    const fs::path link = root / ".current.new";
    std::error_code error;
    fs::remove(link, error);
    // The link holds just the version, relative to `root`, so it still leads to the right place if
    // the whole folder is moved.
    fs::create_symlink(version, link, error);
    if (!error) fs::rename(link, root / kCurrent, error);
    if (error) {
        std::error_code ignored;
        fs::remove(link, ignored);
        return std::unexpected(
            fmt::format("cannot switch {} to the new version: {}", (root / kCurrent).string(), error.message()));
    }
    return {};
}

/// Removes marked version folders other than `keep`, and staging left by an interrupted install.
void prune(const fs::path& root, const std::set<std::string>& keep) {
    const auto log = util::logger(util::kLibTarget);
    std::error_code error;
    fs::directory_iterator entries(root, error);
    for (; !error && entries != fs::directory_iterator(); entries.increment(error)) {
        const fs::path& path = entries->path();
        const std::string name = path.filename().string();
        std::error_code status_error;
        // The status is that of the entry itself, so `current`, being a link, is skipped here.
        if (!fs::is_directory(entries->symlink_status(status_error))) continue;
        // Staging goes whether marked or not; any other folder must carry the marker and be absent
        // from `keep`. If `keep` holds 1.5.0, 1.4.0 and 1.3.0, a marked 1.2.0 is removed and an
        // unmarked one stays.
        if (!name.starts_with(kStagingPrefix) && (keep.contains(name) || !carries_marker(path))) continue;
        std::error_code removal;
        fs::remove_all(path, removal);
        // A folder that cannot be removed does not end the loop, and the install still counts as
        // done.
        if (removal) log->warn("cannot remove {}: {}", path.string(), removal.message());
    }
    if (error) log->warn("cannot list {}: {}", root.string(), error.message());
}

}  // namespace

std::expected<void, std::string> replace_folder_without_exchange(const fs::path& staging, const fs::path& target) {
    const auto cannot = [&](int error) {
        return std::unexpected(fmt::format("cannot replace {}: {}", target.string(), util::errno_text(error)));
    };
    // Made beside `target`, so the renames stay in one file system, and with the staging prefix,
    // so prune can find it after an interruption.
    const auto aside = make_staging_folder(target.parent_path());
    if (!aside) return std::unexpected(aside.error());
    const fs::path old = *aside / "old";
    std::error_code ignored;
    if (std::rename(target.c_str(), old.c_str()) != 0) {
        // Saved before the clean-up, which may change errno.
        const int error = errno;
        fs::remove(*aside, ignored);
        return cannot(error);
    }
    if (std::rename(staging.c_str(), target.c_str()) != 0) {
        const int error = errno;
        (void)std::rename(old.c_str(), target.c_str());
        // Removes the folder only if it is empty: should the old version fail to move back, it is
        // still in there.
        fs::remove(*aside, ignored);
        return cannot(error);
    }
    // `staging` is free now: the old folder goes there, for its owner to remove.
    std::error_code error;
    fs::rename(*aside, staging, error);
    // The new folder already has its name, so a failed hand-over does not fail the replacement;
    // the old one is removed here instead.
    if (error) fs::remove_all(*aside, error);
    return {};
}

Installation locate_installation(const fs::path& executable, std::string_view running_version) {
    std::error_code error;
    Installation installation;
    // Resolves links first, so a program started through `current` is traced to its real version
    // folder.
    installation.executable = fs::weakly_canonical(executable, error);
    if (error) installation.executable = executable;
    const std::string path = installation.executable.string();
    // The trailing slashes matter: "/usr/bin/app" is a system package, while "/usr/local/bin/app"
    // goes on to the checks below.
    if (path.starts_with("/usr/") && !path.starts_with("/usr/local/")) {
        installation.kind = Installation::Kind::system_package;
        return installation;
    }
    // For "/opt/app/1.4.0/bin/app" these are "/opt/app/1.4.0/bin", "/opt/app/1.4.0" and
    // "/opt/app".
    const fs::path bin = installation.executable.parent_path();
    const fs::path version_dir = bin.parent_path();
    const fs::path root = version_dir.parent_path();
    const bool ours = carries_marker(version_dir) || version_dir.filename() == fs::path(running_version);
    // If one of these fails, the kind stays unmanaged, and `root` and `version_dir` stay empty.
    if (bin.filename() == "bin" && ours && fs::is_symlink(root / kCurrent, error)) {
        installation.kind = Installation::Kind::self_managed;
        installation.version_dir = version_dir;
        installation.root = root;
    }
    return installation;
}

// Needs a self-managed installation, as the others have no root, and the lock taken on that same
// root.
std::expected<Installed, std::string> install_version(const Installation& installation, const InstallLock& lock,
                                                      std::span<const std::uint8_t> package, const std::string& version,
                                                      const Limits& limits) {
    const fs::path& root = installation.root;
    if (auto newer = check_newer_than_current(root / kCurrent, version); !newer) return std::unexpected(newer.error());
    const auto inspected = inspect_package(package, limits);
    if (!inspected) return std::unexpected(inspected.error());
    if (auto room = check_free_space(root, *inspected); !room) return std::unexpected(room.error());

    const auto staging_path = make_staging_folder(root);
    if (!staging_path) return std::unexpected(staging_path.error());
    // From here on, each early return removes the staging folder through this guard.
    StagingFolder staging(*staging_path);
    if (auto extracted = extract_package(*inspected, staging.path()); !extracted)
        return std::unexpected(extracted.error());
    // The package must bring a program with the same file name as the running one.
    if (auto launcher = check_launcher(staging.path(), fs::path("bin") / installation.executable.filename()); !launcher)
        return std::unexpected(launcher.error());
    if (auto marked = write_marker(staging.path(), version); !marked) return std::unexpected(marked.error());

    // Reads errno, so the system call is made right in the argument, with nothing in between that
    // could change it.
    const auto flushed = [&](int result) -> std::expected<void, std::string> {
        if (result == 0) return {};
        return std::unexpected(fmt::format("cannot write {} to disk: {}", root.string(), util::errno_text(errno)));
    };
    // Every file and folder of the new version is on disk before a name leads to it.
    if (auto synced = flushed(::syncfs(lock.folder())); !synced) return std::unexpected(synced.error());

    // `version` is a checked semantic version, so it is a plain folder name.
    const fs::path target = root / version;
    std::error_code error;
    // Read before the switch, since afterwards the link names the new version; prune needs the old
    // name to keep that folder.
    const fs::path previous = fs::read_symlink(root / kCurrent, error);
    std::optional<StagingFolder> installed;
    // Looks at the entry itself, so even a link that leads nowhere counts as taking the name.
    if (fs::exists(fs::symlink_status(target, error))) {
        // Compares the folders themselves, not their paths, so another spelling of the same folder
        // is caught too.
        if (fs::equivalent(target, installation.version_dir, error))
            return std::unexpected(fmt::format("cannot replace the running version's folder {}", target.string()));
        if (fs::equivalent(target, root / kCurrent, error))
            return std::unexpected(fmt::format("cannot replace the installed version's folder {}", target.string()));
        // Afterwards the staging path holds the old folder, so the guard is left armed to remove
        // it.
        if (auto replaced = replace_folder(staging.path(), target); !replaced) return std::unexpected(replaced.error());
    } else {
        fs::rename(staging.path(), target, error);
        if (error) return std::unexpected(fmt::format("cannot create {}: {}", target.string(), error.message()));
        // The staging path is gone now. The second guard takes over under the new name, so a
        // failed flush or switch below removes the new folder again.
        staging.keep();
        installed.emplace(target);
    }
    // Puts the new folder's name on disk before `current` leads to it; otherwise a power cut could
    // leave the link pointing at nothing.
    if (auto synced = flushed(::fsync(lock.folder())); !synced) return std::unexpected(synced.error());
    if (auto switched = switch_current(root, version); !switched) return std::unexpected(switched.error());
    // `current` names this folder now, so the guard must let go of it before the function returns.
    if (installed) installed->keep();

    // Installed from here on: what fails now is reported as such, never as a failed install.
    Installed done;
    if (auto synced = flushed(::fsync(lock.folder())); !synced) done.unfinished = synced.error();
    prune(root, {version, previous.filename().string(), installation.version_dir.filename().string()});
    return done;
}

}  // namespace updates
