/*
 * Parses semantic versions into text parts and orders them by precedence. `parse_version` peels
 * off build metadata, then the pre-release, and checks what remains as three numbers. Numbers stay
 * digit strings throughout, and the ordering relies on the parser having refused leading zeros.
 */
#include "updates/semver.h"

#include <algorithm>

namespace updates {
namespace {

bool is_digits(std::string_view text) {
    return !text.empty() && std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
}

bool is_identifier(std::string_view text) {
    return !text.empty() && std::ranges::all_of(text, [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
    });
}

bool is_number(std::string_view text) { return is_digits(text) && (text.size() == 1 || text[0] != '0'); }

// Always gives at least one part and keeps empty ones: "a..b" gives three parts and "" gives one.
// That is how "1.2.3-" comes to be refused, through an empty identifier.
std::vector<std::string> split(std::string_view text, char separator) {
    std::vector<std::string> parts;
    for (std::size_t start = 0;;) {
        const std::size_t end = text.find(separator, start);
        parts.emplace_back(text.substr(start, end - start));
        if (end == std::string_view::npos) return parts;
        start = end + 1;
    }
}

// Numbers are compared as digit strings (no leading zeros), so no size limit applies.
std::strong_ordering compare_numbers(std::string_view a, std::string_view b) {
    // Without leading zeros the longer number is the larger, so "10" beats "9"; at equal length,
    // text order is numeric order.
    if (a.size() != b.size()) return a.size() <=> b.size();
    return a.compare(b) <=> 0;
}

std::strong_ordering compare_identifiers(const std::string& a, const std::string& b) {
    const bool a_numeric = is_digits(a), b_numeric = is_digits(b);
    if (a_numeric && b_numeric) return compare_numbers(a, b);
    // A numeric identifier ranks below one with letters or hyphens, so 11 comes before rc.
    if (a_numeric != b_numeric) return a_numeric ? std::strong_ordering::less : std::strong_ordering::greater;
    return a.compare(b) <=> 0;
}

}  // namespace

// The sizes are swapped when either side has no pre-release: 1.0.0 against 1.0.0-rc.1 compares 2
// with 0 and is greater. Two releases compare 0 with 0 and are equal.
std::strong_ordering Version::operator<=>(const Version& other) const {
    for (auto [a, b] : {std::pair{&major, &other.major}, {&minor, &other.minor}, {&patch, &other.patch}})
        if (auto order = compare_numbers(*a, *b); std::is_neq(order)) return order;
    // A release ranks above any of its pre-releases.
    if (pre_release.empty() || other.pre_release.empty()) return other.pre_release.size() <=> pre_release.size();
    const std::size_t common = std::min(pre_release.size(), other.pre_release.size());
    for (std::size_t i = 0; i < common; ++i)
        if (auto order = compare_identifiers(pre_release[i], other.pre_release[i]); std::is_neq(order)) return order;
    // With all shared identifiers equal, the longer list wins: rc comes before rc.1.
    return pre_release.size() <=> other.pre_release.size();
}

std::optional<Version> parse_version(std::string_view text) {
    Version version;
    // Build metadata goes first because it may contain "-", which would otherwise be taken for the
    // start of a pre-release, as in 1.2.3+a-b.
    if (const std::size_t plus = text.find('+'); plus != std::string_view::npos) {
        version.build = text.substr(plus + 1);
        if (!std::ranges::all_of(split(version.build, '.'), is_identifier)) return std::nullopt;
        text = text.substr(0, plus);
    }
    // Only the first "-" separates; later ones belong to the identifiers, so 1.2.3-x-y has the
    // single identifier x-y.
    if (const std::size_t dash = text.find('-'); dash != std::string_view::npos) {
        version.pre_release = split(text.substr(dash + 1), '.');
        for (const std::string& identifier : version.pre_release)
            if (!is_identifier(identifier) || (is_digits(identifier) && !is_number(identifier))) return std::nullopt;
        text = text.substr(0, dash);
    }
    const std::vector<std::string> core = split(text, '.');
    if (core.size() != 3 || !std::ranges::all_of(core, [](const std::string& part) { return is_number(part); }))
        return std::nullopt;
    version.major = core[0];
    version.minor = core[1];
    version.patch = core[2];
    return version;
}

}  // namespace updates
