#include "util/logging.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <mutex>

#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include "util/log_filter.h"

namespace util {
namespace {

struct Target {
    std::string_view name;
    /// What a diagnostics sink keeps of this target however quiet the filter is.
    spdlog::level::level_enum diagnostics_level;
};

constexpr std::array kTargets{
    Target{kLibTarget, spdlog::level::warn},
    Target{kOmronTarget, spdlog::level::debug},
};

/// Read once: the levels a logger returns to when a diagnostics sink goes.
const LogFilter& process_filter() {
    static const LogFilter filter = [] {
        const char* env = std::getenv("MORAVELLE_LOG");
        return LogFilter::parse(env != nullptr ? env : "");
    }();
    return filter;
}

}  // namespace

void init_logging() {
    static std::once_flag once;
    std::call_once(once, [] {
        const LogFilter& filter = process_filter();
        for (const Target& target : kTargets) {
            // A sink of its own per target: standard error keeps the filter's level even when a
            // diagnostics sink lowers the logger's.
            auto sink = std::make_shared<spdlog::sinks::stderr_color_sink_mt>();
            sink->set_level(filter.level_for(target.name));
            auto log = std::make_shared<spdlog::logger>(std::string(target.name), sink);
            log->set_level(filter.level_for(target.name));
            spdlog::register_logger(log);
        }
    });
}

std::shared_ptr<spdlog::logger> logger(std::string_view target) {
    if (auto found = spdlog::get(std::string(target))) return found;
    init_logging();
    return spdlog::get(std::string(target));
}

void add_diagnostics_sink(const std::shared_ptr<spdlog::sinks::sink>& sink) {
    for (const Target& target : kTargets) {
        auto log = logger(target.name);
        log->sinks().push_back(sink);
        log->set_level(std::min(log->level(), target.diagnostics_level));
        // Written through line by line: the lines before a crash are the ones that matter.
        log->flush_on(spdlog::level::trace);
    }
}

void remove_diagnostics_sink(const std::shared_ptr<spdlog::sinks::sink>& sink) {
    for (const Target& target : kTargets) {
        auto log = logger(target.name);
        std::erase(log->sinks(), sink);
        log->set_level(process_filter().level_for(target.name));
        log->flush_on(spdlog::level::off);
    }
}

}  // namespace util
