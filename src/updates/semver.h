#pragma once

#include <compare>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace updates {

/// A semantic version: MAJOR.MINOR.PATCH, optional pre-release identifiers after "-",
/// optional build metadata after "+" (kept for display, ignored by ordering).
struct Version {
    std::string major, minor, patch;  // decimal digits without leading zeros, any length
    std::vector<std::string> pre_release;
    std::string build;

    /// Precedence as semantic versioning orders it.
    std::strong_ordering operator<=>(const Version& other) const;
    bool operator==(const Version& other) const { return std::is_eq(*this <=> other); }
};

/// The version written in `text`, or nothing when it is not a semantic version.
std::optional<Version> parse_version(std::string_view text);

}  // namespace updates
