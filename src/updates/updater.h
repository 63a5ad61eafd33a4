#pragma once

#include <expected>
#include <optional>
#include <string>

#include "updates/installation.h"
#include "updates/manifest.h"
#include "updates/semver.h"
#include "updates/settings.h"
#include "updates/signature.h"

namespace updates {

/// The application updater: checks the release endpoint, then downloads, verifies and
/// installs what it offers.
class Updater {
public:
    /// The updater for `settings`, or why there is none (no or a bad key, an endpoint that is
    /// not HTTPS, a copy the system package manager owns).
    static std::expected<Updater, std::string> obtain(const Settings& settings);

    /// The newer release the endpoint offers, or nothing.
    std::expected<std::optional<Release>, std::string> check() const;

    /// Downloads `release` (one that `check` answered), verifies its signature and that the signed
    /// trusted comment names this release for this platform, and installs it; the running
    /// program goes on.
    std::expected<Installed, std::string> download_and_install(const Release& release) const;

private:
    Updater(const Settings& settings, PublicKey key, Version current, Installation installation)
        : settings_(settings), key_(key), current_(std::move(current)), installation_(std::move(installation)) {}

    Settings settings_;
    PublicKey key_;
    Version current_;
    Installation installation_;
};

}  // namespace updates
