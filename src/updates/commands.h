#pragma once

#include <expected>
#include <optional>
#include <string>

#include "updates/settings.h"

namespace updates {

/// What `check_for_updates` answers.
struct CheckResult {
    bool available = false;
    std::optional<std::string> version;
    std::optional<std::string> body;  // the release notes
};

/// `check_for_updates`: whether the endpoint offers a newer release, or the error text.
std::expected<CheckResult, std::string> check_for_updates(const Settings& settings);

/// `install_update`: checks again, then downloads, verifies and installs the release;
/// answers the success sentence ("Update installed, but {what failed after the switch}. Restart
/// to apply." when only that failed) or the error text.
std::expected<std::string, std::string> install_update(const Settings& settings);

}  // namespace updates
