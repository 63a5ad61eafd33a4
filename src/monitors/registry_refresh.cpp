/*
 * Scans first and opens the database only afterwards, then runs one conditional UPDATE for each
 * paired monitor heard with a usable name. The statement's own condition decides whether a row
 * changes, and the changed rows are added up for the message.
 */
#include "monitors/registry_refresh.h"

#include <fmt/format.h>

#include "db/connection.h"
#include "db/schema.h"
#include "db/statement.h"
#include "monitor_link/link.h"
#include "monitors/scan.h"
#include "omron/protocol/advertised_name.h"
#include "util/text.h"

namespace monitors {

std::expected<std::string, std::string> refresh_paired_device_metadata(monitor_link::Link& link) {
    auto scanned = scan_devices(link, link.timings().refresh_scan);
    if (!scanned) return std::unexpected(scanned.error());

    auto present = db::open_existing_store_if_present();
    if (!present) return std::unexpected(present.error());
    if (!*present) return "No paired devices to refresh.";
    db::Connection& connection = **present;
    if (auto schema = db::ensure_monitor_schema(connection); !schema) return std::unexpected(schema.error());

    constexpr std::string_view what = "Failed to refresh paired device labels";
    // Only "HEM-7321T", "Omron" and a blank model are placeholders worth replacing.
    const std::string sql = fmt::format(
        "UPDATE omron_paired_devices SET device_identifier = ?2, model = CASE WHEN {0} THEN ?3 ELSE model END "
        "WHERE ble_id = ?1 AND (device_identifier <> ?2 OR {0})",
        "(model IN ('HEM-7321T', 'Omron') OR trim(model) = '')");
    std::int64_t refreshed = 0;
    for (const ScannedDevice& device : *scanned) {
        // Blank is judged on the trimmed name, but the name is stored as advertised, outer spaces
        // included.
        if (!device.is_paired || util::trim(device.name).empty()) continue;
        if (auto done = db::execute(connection, sql, what, device.ble_id, device.name,
                                    omron::protocol::infer_model_from_device_name(device.name));
            !done)
            return std::unexpected(done.error());
        // Counts the rows of the UPDATE just run, so it must be read before the next one. A row
        // with the same identifier and a real model adds 0; one with a placeholder model adds 1
        // even if its identifier stays the same.
        refreshed += connection.changes();
    }
    return fmt::format("Refreshed {} paired device label(s).", refreshed);
}

}  // namespace monitors
