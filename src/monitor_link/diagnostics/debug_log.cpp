#include "monitor_link/diagnostics/debug_log.h"

#include <cstdio>
#include <string>

#include <glib.h>
#include <spdlog/spdlog.h>

#include "util/logging.h"
#include "util/text.h"

namespace monitor_link::diagnostics {

bool echo_requested(const char* log_filter) {
    if (log_filter == nullptr || !g_utf8_validate(log_filter, -1, nullptr)) return false;
    const std::string lower = util::ascii_lower(log_filter);
    return lower.find("debug") != std::string::npos || lower.find("trace") != std::string::npos;
}

void DebugLog::line(std::string_view message) const {
    // A failing diagnostic must never fail the operation that writes it.
    try {
        util::logger(util::kOmronTarget)->debug("{}", message);
    } catch (...) {  // NOLINT(bugprone-empty-catch)
    }
    if (echo_) {
        // One write per line keeps lines whole when several tasks log at once.
        std::string text = "[omron][debug] ";
        text.append(message);
        text.push_back('\n');
        std::fwrite(text.data(), 1, text.size(), stderr);
    }
}

}  // namespace monitor_link::diagnostics
