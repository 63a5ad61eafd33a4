/*
 * Converts protocols to stored words and back; the two functions must agree on the words, or a
 * stored protocol cannot be read again.
 */
#include "monitor_store/monitor_protocol.h"

namespace monitor_store {

std::string_view protocol_name(MonitorProtocol protocol) {
    return protocol == MonitorProtocol::standard ? "standard" : "omron";
}

std::optional<MonitorProtocol> protocol_from_name(std::string_view name) {
    if (name == "omron") return MonitorProtocol::omron;
    if (name == "standard") return MonitorProtocol::standard;
    return std::nullopt;
}

}  // namespace monitor_store
