#pragma once

#include <deque>
#include <string>
#include <string_view>

namespace monitor_link {

/// Appends the trimmed name, keeping at most the five most recent; blank names are ignored.
void push_recent_discovered_name(std::deque<std::string>& names, std::string_view name);

}  // namespace monitor_link
