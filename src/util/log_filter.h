#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <spdlog/common.h>

namespace util {

/// A log filter such as "warn,moravelle_lib=debug": a default level plus levels per
/// target, where a target's level also applies to its sub-targets ("moravelle_lib::omron").
class LogFilter {
public:
    static LogFilter parse(std::string_view text);

    spdlog::level::level_enum level_for(std::string_view target) const;

private:
    spdlog::level::level_enum default_level_ = spdlog::level::err;
    std::vector<std::pair<std::string, spdlog::level::level_enum>> targets_;
};

}  // namespace util
