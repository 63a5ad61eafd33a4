/*
 * Drives an update from configuration to installed version. `obtain` validates the settings once
 * and builds the updater, `check` fetches the manifest and reports a newer release, and
 * `download_and_install` takes that release through download, signature check, comment check and
 * installation. Each step returns its error at once, so no later step runs on unverified input.
 */
#include "updates/updater.h"

#include <vector>

#include <fmt/format.h>

#include "updates/build_target.h"
#include "updates/download.h"
#include "updates/endpoint.h"
#include "util/logging.h"

namespace updates {

std::expected<Updater, std::string> Updater::obtain(const Settings& settings) {
    // The installation is looked at first, so a copy owned by the system package manager gets that
    // answer even when the key or endpoint is also unusable.
    Installation installation = locate_installation(settings.executable, settings.current_version);
    if (installation.kind == Installation::Kind::system_package)
        return std::unexpected("installed by the system package manager; update it there");
    if (settings.public_key.empty()) return std::unexpected("this build has no update public key");
    auto key = parse_public_key(settings.public_key);
    if (!key) return std::unexpected(key.error());
    if (!is_https_url(settings.endpoint))
        return std::unexpected(fmt::format("the update endpoint is not an HTTPS address: {}", settings.endpoint));
    auto current = parse_version(settings.current_version);
    if (!current)
        return std::unexpected(
            fmt::format("the running version is not a semantic version: {}", settings.current_version));
    return Updater(settings, *key, std::move(*current), std::move(installation));
}

std::expected<std::optional<Release>, std::string> Updater::check() const {
    const std::string url = fill_endpoint(settings_.endpoint, {.current_version = settings_.current_version,
                                                               .target = std::string(kTarget),
                                                               .arch = std::string(kArch),
                                                               .bundle_type = std::string(kBundleType)});
    std::string body;
    const auto status =
        https_get({.url = url, .accept = {}, .total_timeout = settings_.limits.check_timeout}, settings_.transport,
                  [&](std::span<const std::uint8_t> piece, std::uint64_t) -> std::expected<void, std::string> {
                      // Tested before appending, so the body never grows past the limit, however
                      // much the server sends.
                      if (body.size() + piece.size() > kManifestBounds.max_bytes)
                          return std::unexpected(
                              fmt::format("the update manifest is larger than {} bytes", kManifestBounds.max_bytes));
                      body.append(reinterpret_cast<const char*>(piece.data()), piece.size());
                      return {};
                  });
    if (!status) return std::unexpected(status.error());
    // Has to come before the range check: 204 lies within 200 to 299, and its empty body would
    // otherwise be read as a manifest.
    if (*status == 204) {
        util::logger(util::kLibTarget)->debug("update endpoint returned 204 No Content");
        return std::nullopt;
    }
    if (*status < 200 || *status > 299)
        return std::unexpected("update endpoint did not respond with a successful status code");
    // The more specific name comes first, so an entry for this bundle type is looked up before the
    // general one for the same target and architecture.
    const std::vector<std::string> platforms{fmt::format("{}-{}-{}", kTarget, kArch, kBundleType),
                                             fmt::format("{}-{}", kTarget, kArch)};
    return read_manifest(body, current_, platforms);
}

std::expected<Installed, std::string> Updater::download_and_install(const Release& release) const {
    // Held from before the download, so a second install gives up at once instead of downloading.
    std::optional<InstallLock> lock;
    // Other kinds of installation go on without a lock. They still download and verify the
    // package, then stop at the missing lock below with nothing changed.
    if (installation_.kind == Installation::Kind::self_managed) {
        auto held = InstallLock::acquire(installation_.root);
        if (!held) return std::unexpected(held.error());
        lock.emplace(std::move(*held));
    }
    const auto package = download_package(release.url, settings_.transport, settings_.limits);
    if (!package) return std::unexpected(package.error());
    // Nothing else uses the package bytes before this passes.
    const auto trusted_comment = verify_signature(package->bytes(), release.signature, key_);
    if (!trusted_comment) return std::unexpected(trusted_comment.error());
    // The manifest travels under TLS alone; what the release key signed says which release this
    // is. `release` is newer than the running version, so a package signed for it is too.
    const std::string offered = fmt::format("moravelle {} {}-{}", release.version, kTarget, kArch);
    // The whole text must match exactly, so a correctly signed package for another version or
    // platform is refused even if the manifest offers it as this release.
    if (*trusted_comment != offered)
        return std::unexpected(fmt::format("the signed package is for {}, not {}", *trusted_comment, offered));
    if (!lock)
        return std::unexpected(
            fmt::format("this copy is not a self-managed installation (it runs from {}); nothing was changed",
                        installation_.executable.parent_path().string()));
    // The lock is passed on and lives until this function returns, so it spans the download, the
    // checks and the installation.
    return install_version(installation_, *lock, package->bytes(), release.version, settings_.limits);
}

}  // namespace updates
