/*
 * Turns a comma-separated filter text into a default level and a list of target levels, then finds
 * the level that applies to a given target. Parsing skips items it cannot read rather than
 * failing. It keeps the directives in text order, which the lookup relies on to settle ties.
 */
#include "util/log_filter.h"

#include <optional>

#include "util/text.h"

namespace util {
namespace {

std::optional<spdlog::level::level_enum> parse_level(std::string_view text) {
    const std::string lower = ascii_lower(text);
    if (lower == "trace") return spdlog::level::trace;
    if (lower == "debug") return spdlog::level::debug;
    if (lower == "info") return spdlog::level::info;
    if (lower == "warn" || lower == "warning") return spdlog::level::warn;
    if (lower == "error") return spdlog::level::err;
    if (lower == "off") return spdlog::level::off;
    return std::nullopt;
}

bool covers(std::string_view target, std::string_view name) {
    // The "::" test keeps a mere name prefix from matching: "a" covers "a::b" but not "ab".
    return name == target || (name.starts_with(target) && name.substr(target.size()).starts_with("::"));
}

}  // namespace

LogFilter LogFilter::parse(std::string_view text) {
    LogFilter filter;
    while (!text.empty()) {
        const auto comma = text.find(',');
        const std::string_view item = trim(text.substr(0, comma));
        text = comma == std::string_view::npos ? std::string_view{} : text.substr(comma + 1);
        if (item.empty()) continue;
        // An item such as "a=loud", with an equals sign but no known level, adds nothing and
        // changes no level.
        const auto eq = item.find('=');
        if (eq == std::string_view::npos) {
            // A bare word is either a level for everything or a target switched fully on.
            if (auto level = parse_level(item))
                filter.default_level_ = *level;
            else
                filter.targets_.emplace_back(std::string(item), spdlog::level::trace);
        } else if (auto level = parse_level(trim(item.substr(eq + 1)))) {
            filter.targets_.emplace_back(std::string(trim(item.substr(0, eq))), *level);
        }
    }
    return filter;
}

spdlog::level::level_enum LogFilter::level_for(std::string_view target) const {
    // The most specific matching target wins; among equals, the later directive.
    std::size_t best_length = 0;
    auto level = default_level_;
    for (const auto& [name, target_level] : targets_) {
        // With "a::b=debug,a=warn" the target "a::b::c" matches both; length 4 beats length 1, so
        // debug applies although warn comes later.
        if (covers(name, target) && name.size() >= best_length) {
            best_length = name.size();
            level = target_level;
        }
    }
    return level;
}

}  // namespace util
