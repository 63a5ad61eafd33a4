#include "lib/monitor_commands.h"

#include <stdexcept>

#include "omron/char_dump.h"
#include "omron/link.h"
#include "omron/scan.h"

namespace lib {
namespace {

omron::Link& link_of(Services& services) {
    // Core always sets the link; a dispatcher built without one is a programming error.
    if (services.link == nullptr) throw std::logic_error("monitor link not configured");
    return *services.link;
}

}  // namespace

CommandResult scan_omron_devices(const Args& /*args*/, Services& services) {
    omron::Link& link = link_of(services);
    auto devices = omron::scan_devices(link, link.timings().scan);
    if (!devices) return std::unexpected(devices.error());
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const omron::ScannedDevice& device : *devices) list.push_back(omron::to_json(device));
    return list;
}

CommandResult omron_debug_dump_chars(const Args& args, Services& services) {
    auto dump = omron::debug_dump_chars(link_of(services), args.text("bleId"));
    if (!dump) return std::unexpected(dump.error());
    return omron::to_json(*dump);
}

}  // namespace lib
