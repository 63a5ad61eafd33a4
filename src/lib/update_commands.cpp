/*
 * Assembles the updater's settings from the application's own constants and answers the two update
 * commands. Both commands fetch their settings from the services through one check, call the
 * updater, and turn its result into JSON or pass its error on.
 */
#include "lib/update_commands.h"

#include <stdexcept>

#include <fmt/format.h>

#include "lib/app_settings.h"
#include "updates/commands.h"

namespace lib {
namespace {

const updates::Settings& settings_of(const Services& services) {
    // Core always sets them; a dispatcher built without them is a programming error.
    if (services.updates == nullptr) throw std::logic_error("updater settings not configured");
    return *services.updates;
}

}  // namespace

updates::Settings built_in_update_settings() {
    updates::Settings built_in;
    built_in.endpoint = settings::update_endpoint;
    built_in.public_key = settings::update_public_key;
    built_in.current_version = settings::version;
    // Joins name and version with a slash: a name "App" at version "1.2.0" would give "App/1.2.0".
    built_in.transport.user_agent = fmt::format("{}/{}", settings::product_name, settings::version);
    // Overrides come last because they work on the filled-in settings.
    return updates::with_environment_overrides(std::move(built_in));
}

CommandResult check_for_updates(const Args& /*args*/, Services& services) {
    const auto result = updates::check_for_updates(settings_of(services));
    if (!result) return std::unexpected(result.error());
    nlohmann::ordered_json answer;
    answer["available"] = result->available;
    // An absent version or body becomes JSON null, so a successful answer has all three keys.
    answer["version"] = result->version ? nlohmann::ordered_json(*result->version) : nullptr;
    answer["body"] = result->body ? nlohmann::ordered_json(*result->body) : nullptr;
    return answer;
}

CommandResult install_update(const Args& /*args*/, Services& services) {
    auto result = updates::install_update(settings_of(services));
    if (!result) return std::unexpected(result.error());
    return nlohmann::ordered_json(*result);
}

}  // namespace lib
