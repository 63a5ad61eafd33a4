#include "updates/installation.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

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

/// An exclusive hold on the folder of versions, so two installs never interleave. The lock is
/// on the folder itself, so it leaves nothing behind.
class InstallLock {
public:
    explicit InstallLock(const fs::path& root) : fd_(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}
    ~InstallLock() {
        if (fd_ >= 0) ::close(fd_);
    }
    InstallLock(const InstallLock&) = delete;
    InstallLock& operator=(const InstallLock&) = delete;
    bool acquire() { return fd_ >= 0 && ::flock(fd_, LOCK_EX | LOCK_NB) == 0; }

private:
    int fd_;
};

/// Removes a folder it created unless told to keep it.
class StagingFolder {
public:
    explicit StagingFolder(fs::path path) : path_(std::move(path)) {}
    ~StagingFolder() {
        std::error_code ignored;
        if (!path_.empty()) fs::remove_all(path_, ignored);
    }
    StagingFolder(const StagingFolder&) = delete;
    StagingFolder& operator=(const StagingFolder&) = delete;
    const fs::path& path() const { return path_; }
    void keep() { path_.clear(); }

private:
    fs::path path_;
};

std::expected<fs::path, std::string> make_staging_folder(const fs::path& root) {
    std::string pattern = (root / ".staging-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
        return std::unexpected(fmt::format("cannot create a folder in {}: {}", root.string(), util::errno_text(errno)));
    return fs::path(pattern);
}

/// Points `current` at `version` atomically: a new link renamed over the old one.
std::expected<void, std::string> switch_current(const fs::path& root, const std::string& version) {
    const fs::path link = root / ".current.new";
    std::error_code error;
    fs::remove(link, error);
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

/// Removes version folders other than `keep` and staging left by an interrupted install.
void prune(const fs::path& root, const std::set<std::string>& keep) {
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(root, error)) {
        const std::string name = entry.path().filename().string();
        const bool staging = name.starts_with(".staging-");
        const bool old_version = parse_version(name).has_value() && !keep.contains(name);
        if ((staging || old_version) && entry.is_directory(error) && !entry.is_symlink(error)) {
            fs::remove_all(entry.path(), error);
            if (error)
                util::logger(util::kLibTarget)->warn("cannot remove {}: {}", entry.path().string(), error.message());
        }
    }
}

}  // namespace

Installation locate_installation(const fs::path& executable) {
    std::error_code error;
    Installation installation;
    installation.executable = fs::weakly_canonical(executable, error);
    if (error) installation.executable = executable;
    const std::string path = installation.executable.string();
    if (path.starts_with("/usr/") && !path.starts_with("/usr/local/")) {
        installation.kind = Installation::Kind::system_package;
        return installation;
    }
    const fs::path bin = installation.executable.parent_path();
    const fs::path root = bin.parent_path().parent_path();
    if (bin.filename() == "bin" && fs::is_symlink(root / kCurrent, error)) {
        installation.kind = Installation::Kind::self_managed;
        installation.version_dir = bin.parent_path();
        installation.root = root;
    }
    return installation;
}

std::expected<void, std::string> install_version(const Installation& installation,
                                                 std::span<const std::uint8_t> package, const std::string& version) {
    if (installation.kind != Installation::Kind::self_managed)
        return std::unexpected(
            fmt::format("this copy is not a self-managed installation (it runs from {}); nothing was changed",
                        installation.executable.parent_path().string()));
    const fs::path& root = installation.root;
    InstallLock lock(root);
    if (!lock.acquire()) return std::unexpected("another update is being installed");

    const auto staging_path = make_staging_folder(root);
    if (!staging_path) return std::unexpected(staging_path.error());
    StagingFolder staging(*staging_path);
    if (auto extracted = extract_package(package, staging.path()); !extracted) return extracted;
    const fs::path launcher = fs::relative(installation.executable, installation.version_dir);
    std::error_code error;
    if (!fs::is_regular_file(staging.path() / launcher, error))
        return std::unexpected(fmt::format("the update package does not contain {}", launcher.string()));

    // `version` is a checked semantic version, so it is a plain folder name.
    const fs::path target = root / version;
    const fs::path previous = fs::read_symlink(root / kCurrent, error);
    if (fs::exists(fs::symlink_status(target, error))) {
        // Installed earlier and waiting for a restart: nothing more to do.
        if (previous == version) return {};
        if (fs::equivalent(target, installation.version_dir, error))
            return std::unexpected(fmt::format("cannot replace the running version's folder {}", target.string()));
        fs::remove_all(target, error);
        if (error) return std::unexpected(fmt::format("cannot remove {}: {}", target.string(), error.message()));
    }
    fs::rename(staging.path(), target, error);
    if (error) return std::unexpected(fmt::format("cannot create {}: {}", target.string(), error.message()));
    staging.keep();
    StagingFolder installed(target);
    if (auto switched = switch_current(root, version); !switched) return switched;
    installed.keep();

    prune(root, {version, previous.filename().string(), installation.version_dir.filename().string()});
    return {};
}

}  // namespace updates
