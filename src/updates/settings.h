#pragma once

#include <filesystem>
#include <string>

#include "updates/https_get.h"
#include "updates/limits.h"

namespace updates {

/// The updater's configuration: built-in values, the operator's overrides and, in tests,
/// small limits.
struct Settings {
    std::string endpoint;    // HTTPS URL with {{current_version}}, {{target}}, {{arch}}, {{bundle_type}}
    std::string public_key;  // Base64 of a minisign public-key file; empty: no updater
    std::string current_version;
    std::filesystem::path executable = "/proc/self/exe";  // tells how this copy is installed
    Transport transport;
    Limits limits;
};

/// `built_in` with MORAVELLE_UPDATE_ENDPOINT replacing the endpoint and MORAVELLE_UPDATE_CA_FILE
/// adding a CA bundle. The public key is never taken from the environment.
Settings with_environment_overrides(Settings built_in);

}  // namespace updates
