/*
 * Keeps a short list of recent names, oldest first, dropping from the front before each addition.
 */
#include "monitor_link/recent_names.h"

#include "util/text.h"

namespace monitor_link {

void push_recent_discovered_name(std::deque<std::string>& names, std::string_view name) {
    const std::string_view trimmed = util::trim(name);
    if (trimmed.empty()) return;
    while (names.size() >= 5) names.pop_front();
    names.emplace_back(trimmed);
}

}  // namespace monitor_link
