/*
 * Answers the two update commands by running an `Updater` and turning its results into text for
 * the user. Both commands obtain a fresh updater and check the endpoint through the same two
 * helpers, which put the failed stage in front of the error; installing then goes on to download.
 */
#include "updates/commands.h"

#include <fmt/format.h>

#include "updates/updater.h"

namespace updates {
namespace {

std::expected<Updater, std::string> obtain(const Settings& settings) {
    auto updater = Updater::obtain(settings);
    if (!updater) return std::unexpected(fmt::format("Updater not available: {}", updater.error()));
    return updater;
}

std::expected<std::optional<Release>, std::string> check(const Updater& updater) {
    auto release = updater.check();
    if (!release) return std::unexpected(fmt::format("Update check failed: {}", release.error()));
    return release;
}

}  // namespace

std::expected<CheckResult, std::string> check_for_updates(const Settings& settings) {
    const auto updater = obtain(settings);
    if (!updater) return std::unexpected(updater.error());
    const auto release = check(*updater);
    if (!release) return std::unexpected(release.error());
    // There are two layers here: the outer one holds a failed check, the inner one is empty when
    // there is nothing newer. That is a normal answer here, but an error in `install_update`.
    if (!*release) return CheckResult{};
    return CheckResult{.available = true, .version = (*release)->version, .body = (*release)->notes};
}

std::expected<std::string, std::string> install_update(const Settings& settings) {
    const auto updater = obtain(settings);
    if (!updater) return std::unexpected(updater.error());
    const auto release = check(*updater);
    if (!release) return std::unexpected(release.error());
    if (!*release) return std::unexpected("No update available.");
    const auto installed = updater->download_and_install(**release);
    if (!installed) return std::unexpected(fmt::format("Update install failed: {}", installed.error()));
    // Still a success, because the release is installed; the text only adds what was left undone.
    if (installed->unfinished)
        return fmt::format("Update installed, but {}. Restart to apply.", *installed->unfinished);
    return "Update installed. Restart to apply.";
}

}  // namespace updates
