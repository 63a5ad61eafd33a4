// Feeds arbitrary bytes to the scenario loader and round-trips what it accepts.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "ble/sim/scenario.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto monitors = ble::sim::parse_scenario(text);
    if (!monitors) return 0;
    // What the loader accepted, dumped and loaded again, must be the same scenario.
    auto document = nlohmann::ordered_json::object();
    document["monitors"] = nlohmann::ordered_json::array();
    for (const auto& monitor : *monitors) document["monitors"].push_back(ble::sim::monitor_to_json(monitor));
    const auto again = ble::sim::parse_scenario(document.dump());
    if (!again || again->size() != monitors->size()) std::abort();
    for (std::size_t i = 0; i < again->size(); ++i) {
        if (ble::sim::monitor_to_json((*again)[i]) != ble::sim::monitor_to_json((*monitors)[i])) std::abort();
    }
    return 0;
}
