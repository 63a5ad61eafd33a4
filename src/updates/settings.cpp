/*
 * Lets two environment variables override the update endpoint and the extra CA file; an unset or
 * empty variable leaves the value passed in unchanged.
 */
#include "updates/settings.h"

#include <cstdlib>

namespace updates {

Settings with_environment_overrides(Settings built_in) {
    if (const char* endpoint = std::getenv("MORAVELLE_UPDATE_ENDPOINT"); endpoint != nullptr && *endpoint != '\0')
        built_in.endpoint = endpoint;
    if (const char* ca_file = std::getenv("MORAVELLE_UPDATE_CA_FILE"); ca_file != nullptr && *ca_file != '\0')
        built_in.transport.extra_ca_file = ca_file;
    return built_in;
}

}  // namespace updates
