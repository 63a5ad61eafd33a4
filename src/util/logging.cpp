#include "util/logging.h"

#include <cstdlib>
#include <mutex>

#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include "util/log_filter.h"

namespace util {

void init_logging() {
    static std::once_flag once;
    std::call_once(once, [] {
        const char* env = std::getenv("MORAVELLE_LOG");
        const LogFilter filter = LogFilter::parse(env != nullptr ? env : "");
        auto sink = std::make_shared<spdlog::sinks::stderr_color_sink_mt>();
        for (std::string_view target : {kLibTarget, kOmronTarget}) {
            auto log = std::make_shared<spdlog::logger>(std::string(target), sink);
            log->set_level(filter.level_for(target));
            spdlog::register_logger(log);
        }
    });
}

std::shared_ptr<spdlog::logger> logger(std::string_view target) {
    if (auto found = spdlog::get(std::string(target))) return found;
    init_logging();
    return spdlog::get(std::string(target));
}

}  // namespace util
