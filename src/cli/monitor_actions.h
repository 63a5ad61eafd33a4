#pragma once

// varnolite's commands over the monitor link and the registry of paired monitors. Each
// returns the process's exit status.

#include <chrono>
#include <optional>
#include <string>

namespace lib {
class Core;
}

namespace cli {

int list_devices(lib::Core& core, bool json);
/// `identifier` may be the monitor's Bluetooth id or the identifier it was paired under.
int bind_device(lib::Core& core, const std::string& person, const std::string& identifier);
int scan(lib::Core& core, std::chrono::seconds duration, bool json);

struct PairRequest {
    std::string ble_id;
    std::optional<std::string> identifier;  // absent: the name the monitor advertises
    std::optional<std::string> model;       // absent: inferred from the identifier
};

int pair(lib::Core& core, const PairRequest& request);
int set_time(lib::Core& core, const std::string& ble_id);

}  // namespace cli
