#pragma once

#include <expected>
#include <string>

namespace monitor_link {
class Link;
}  // namespace monitor_link

namespace monitors {

/// Takes the advertised names of paired monitors heard by a short scan as their identifiers,
/// and infers a model where only a placeholder is stored. The answer is the user's message.
std::expected<std::string, std::string> refresh_paired_device_metadata(monitor_link::Link& link);

}  // namespace monitors
