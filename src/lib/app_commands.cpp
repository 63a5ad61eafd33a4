/*
 * Answers the version from the settings, and hands an address to the opener that the services
 * supply.
 */
#include "lib/app_commands.h"

#include <fmt/format.h>

#include "lib/app_settings.h"

namespace lib {

CommandResult app_version(const Args&, Services&) { return nlohmann::ordered_json(settings::version); }

CommandResult open_url(const Args& args, Services& services) {
    const std::string& url = args.text("url");
    // The address is checked before the opener is looked for, so a disallowed one gets the same
    // refusal whether or not an opener exists.
    if (!is_openable_address(url))
        return std::unexpected(
            fmt::format("Refused to open '{}': only web, mail and telephone addresses can be opened.", url));
    if (!services.open_url) return std::unexpected("Opening addresses is not available in the dev server.");
    if (auto opened = services.open_url(url); !opened)
        return std::unexpected(fmt::format("Failed to open '{}': {}", url, opened.error()));
    return nlohmann::ordered_json(nullptr);
}

}  // namespace lib
