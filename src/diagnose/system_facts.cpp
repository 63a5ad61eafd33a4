/*
 * Collects what the summary says about the machine: release fields, kernel, and two chosen groups
 * of environment variables. Nothing here reports an error to the caller; a part that cannot be
 * read becomes "unavailable" and an unset variable becomes null.
 */
#include "diagnose/system_facts.h"

#include <sys/utsname.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "util/text.h"

namespace diagnose {
namespace {

// Only the listed names are looked up. An unset variable gives null and one set to nothing gives
// an empty text, so the two can be told apart.
nlohmann::ordered_json environment(std::initializer_list<const char*> names) {
    nlohmann::ordered_json values = nlohmann::ordered_json::object();
    for (const char* name : names) {
        const char* value = std::getenv(name);
        values[name] = value != nullptr ? nlohmann::ordered_json(value) : nlohmann::ordered_json(nullptr);
    }
    return values;
}

// Strips one pair of matching quotes: "abc" becomes abc, while a lone quote or a mismatched pair
// stays as it is. Escapes inside the quotes are not decoded.
std::string unquoted(std::string_view value) {
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    return std::string(value);
}

}  // namespace

// Success gives an object, even an empty one, and failure gives a string; system_facts relies on
// that difference to choose the fallback.
nlohmann::ordered_json os_release(const std::filesystem::path& file) {
    std::ifstream in(file);
    if (!in) return "unavailable";
    nlohmann::ordered_json fields = nlohmann::ordered_json::object();
    for (std::string line; std::getline(in, line);) {
        const std::string_view trimmed = util::trim(line);
        // The first equals sign splits the line, so KEY="a=b" gives KEY the value a=b. A repeated
        // key keeps its last value.
        const auto eq = trimmed.find('=');
        if (trimmed.empty() || trimmed.front() == '#' || eq == std::string_view::npos) continue;
        fields[std::string(trimmed.substr(0, eq))] = unquoted(trimmed.substr(eq + 1));
    }
    return fields;
}

nlohmann::ordered_json system_facts() {
    nlohmann::ordered_json facts;
    // /etc/os-release is the system's own; /usr/lib/os-release the vendor's fallback.
    facts["os_release"] = os_release("/etc/os-release");
    if (facts["os_release"].is_string()) facts["os_release"] = os_release("/usr/lib/os-release");
    // The node name is left out: it is the computer's name, often its owner's.
    if (utsname uts{}; ::uname(&uts) == 0)
        facts["kernel"] = {{"name", uts.sysname}, {"release", uts.release}, {"machine", uts.machine}};
    else
        facts["kernel"] = "unavailable";
    facts["desktop_session"] = environment({"XDG_CURRENT_DESKTOP", "XDG_SESSION_DESKTOP", "DESKTOP_SESSION",
                                            "XDG_SESSION_TYPE", "WAYLAND_DISPLAY", "DISPLAY"});
    facts["switches"] = environment({"MORAVELLE_LOG", "MORAVELLE_BLE_BACKEND", "OMRON_SCAN_GATE_TIMEOUT_MS",
                                     "OMRON_SCAN_FRESHNESS_MS", "OMRON_DEBUG_PAIR_PROBE"});
    return facts;
}

}  // namespace diagnose
