/*
 * Writes a peripheral's services and characteristics to the debug log, using local lists that are
 * sorted first so that two logs of the same device can be compared line by line.
 */
#include "monitor_link/diagnostics/service_log.h"

#include <algorithm>

#include <fmt/format.h>

#include "monitor_link/diagnostics/property_names.h"

namespace monitor_link::diagnostics {

void log_discovered_services(const DebugLog& log, ble::Peripheral& peripheral, std::string_view context) {
    std::vector<ble::Service> services = peripheral.services();
    std::ranges::sort(services, {}, &ble::Service::uuid);
    std::vector<ble::Characteristic> characteristics = peripheral.characteristics();
    std::ranges::sort(characteristics, {}, &ble::Characteristic::uuid);
    for (const ble::Service& service : services) {
        // The two lists are joined by service_uuid alone; a service without characteristics still
        // gets its line, with chars=0.
        const auto count = std::ranges::count(characteristics, service.uuid, &ble::Characteristic::service_uuid);
        log.line(fmt::format("{} service {} primary={} chars={}", context, service.uuid, service.primary, count));
        for (const ble::Characteristic& c : characteristics) {
            // Filtering the sorted list keeps UUID order within each service.
            if (c.service_uuid != service.uuid) continue;
            log.line(fmt::format("{} char {} service={} props={}", context, c.uuid, c.service_uuid,
                                 props_text(c.properties)));
        }
    }
}

}  // namespace monitor_link::diagnostics
