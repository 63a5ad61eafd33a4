#include "util/bounded_json.h"

#include <fmt/format.h>

namespace util {
namespace {

struct TooDeep {};

}  // namespace

std::expected<nlohmann::ordered_json, std::string> parse_bounded_json(std::string_view text, JsonBounds bounds,
                                                                      std::string_view what) {
    if (text.size() > bounds.max_bytes)
        return std::unexpected(fmt::format("{} is larger than {} bytes", what, bounds.max_bytes));
    const auto depth_guard = [&](int depth, nlohmann::ordered_json::parse_event_t event, nlohmann::ordered_json&) {
        using enum nlohmann::ordered_json::parse_event_t;
        if ((event == object_start || event == array_start) && depth >= bounds.max_depth) throw TooDeep{};
        return true;
    };
    try {
        return nlohmann::ordered_json::parse(text, depth_guard);
    } catch (const TooDeep&) {
        return std::unexpected(fmt::format("{} is nested deeper than {} levels", what, bounds.max_depth));
    } catch (const nlohmann::ordered_json::exception& error) {
        return std::unexpected(fmt::format("{} is not valid JSON: {}", what, error.what()));
    }
}

}  // namespace util
