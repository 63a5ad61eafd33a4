#pragma once

#include <optional>
#include <string_view>

namespace monitor_link::diagnostics {

/// Whether the log filter text asks for the diagnostic echo on standard error:
/// any mention of "debug" or "trace", in any letter case. Unset or non-UTF-8: off.
bool echo_requested(const char* log_filter);

/// Writes the monitor link's diagnostic lines: a debug record under the link's log
/// target and, with the echo on, "[omron][debug] {message}" on standard error.
class DebugLog {
public:
    explicit DebugLog(bool echo) : echo_(echo) {}

    void line(std::string_view message) const;
    bool echo() const { return echo_; }

private:
    bool echo_;
};

}  // namespace monitor_link::diagnostics
