/*
 * Joins two tables of the store: `omron_paired_devices`, which holds the monitors with their keys,
 * and `devices`, which ties an identifier to a person. No key links them, so rows are matched by
 * their text, with `find_bound_device_for_paired` going from monitor to person and
 * `resolve_ble_ids_for_person` going the other way. Functions that are not handed a connection
 * open the existing store themselves, and failures travel as text meant for the user. Listing,
 * binding and unbinding all rest on the same matching, so a change to it alters all three.
 */
#include "monitor_store/paired_registry.h"

#include <algorithm>

#include <fmt/format.h>

#include "db/devices.h"
#include "db/schema.h"
#include "db/statement.h"
#include "db/transaction.h"
#include "monitor_store/identifiers.h"
#include "util/text.h"

namespace monitor_store {
namespace {

/// SQL that collapses runs of spaces (two into one, four times over) and trims the ends.
std::string normalised(std::string_view expression) {
    // Each pass turns two spaces into one, so a run of 16 shrinks to 8, 4, 2 and 1, while a run of
    // 17 goes to 9, 5, 3 and ends at 2. The expression is pasted into the SQL as it stands, so it
    // must be a column or a placeholder such as `?1`, not a value.
    return fmt::format("trim(replace(replace(replace(replace({}, '  ', ' '), '  ', ' '), '  ', ' '), '  ', ' '))",
                       expression);
}

// The schema step runs on each opening, before a query touches the monitor tables; its failure is
// returned like a failed opening.
std::expected<db::Connection, std::string> open_registry() {
    auto connection = db::open_existing_store();
    if (!connection) return std::unexpected(connection.error());
    if (auto schema = db::ensure_monitor_schema(*connection); !schema) return std::unexpected(schema.error());
    return connection;
}

/// The first (id, person_id) row of a lookup step; a failing statement is no row.
template <typename... T>
std::optional<BoundDevice> first_bound_row(db::Connection& connection, const std::string& sql, const T&... values) {
    // The query must select the device row's id first and the person's id second, as the columns
    // are read by position. Because a failure looks like no row, the caller simply goes on to its
    // next, looser step.
    auto row = db::query_row(connection, sql, "bound device lookup", values...);
    if (!row || !*row) return std::nullopt;
    return BoundDevice{(*row)->integer(0), (*row)->integer(1)};
}

/// The "BLEsmart_..." token of an identifier: the marker and the ASCII letters, digits and
/// underscores that follow it.
std::optional<std::string> blesmart_token(std::string_view identifier) {
    // For "Cuff BLEsmart_00AB-7" the result is "BLEsmart_00AB": the text before the marker is
    // dropped and the hyphen ends the token. The other spelling is searched for only when this one
    // is absent, and an identifier with neither has no token.
    auto start = identifier.find("BLEsmart_");
    if (start == std::string_view::npos) start = identifier.find("BLESmart_");
    if (start == std::string_view::npos) return std::nullopt;
    auto end = start;
    while (end < identifier.size()) {
        const char c = identifier[end];
        const bool word = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
        if (!word) break;
        ++end;
    }
    return std::string(identifier.substr(start, end - start));
}

/// A stored identifier that names no particular monitor, so a bound device's name reads better.
bool is_placeholder_identifier(std::string_view identifier, std::string_view model) {
    // Blank text and a few generic words count, whatever their letter case and outer spaces. An
    // identifier equal to the model's name counts too, since it fits every monitor of that model,
    // unless it carries the marker that `is_blesmart_name` looks for.
    const std::string_view trimmed = util::trim(identifier);
    if (trimmed.empty()) return true;
    for (std::string_view placeholder : {"HEM-7321T", "Omron", "omron device"})
        if (util::ascii_iequal(trimmed, placeholder)) return true;
    return !is_blesmart_name(identifier) && util::ascii_iequal(trimmed, util::trim(model));
}

// No such person and a failed query both give no name. `bind_paired_device_to_person` takes that
// as an unknown person and stops, while `resolve_ble_ids_for_person` goes on with a label made
// from the id.
std::optional<std::string> person_name(db::Connection& connection, std::int64_t person_id) {
    auto row = db::query_row(connection, "SELECT name FROM people WHERE id = ?1", "person lookup", person_id);
    if (!row || !*row) return std::nullopt;
    return (*row)->optional_text(0);
}

/// The bound row's device name, else its identifier, when that is not blank.
std::optional<std::string> bound_display_name(db::Connection& connection, std::int64_t device_id) {
    auto row = db::query_row(connection, "SELECT device_name, device_identifier FROM devices WHERE id = ?1",
                             "device name lookup", device_id);
    if (!row || !*row) return std::nullopt;
    std::string name = (*row)->text(0);
    if (name.empty()) name = (*row)->text(1);
    if (util::trim(name).empty()) return std::nullopt;
    return name;
}

// The schema admits only the words of known protocols.
MonitorProtocol stored_protocol(std::string_view name) {
    // The fallback only gives the conversion a value for a word that `protocol_from_name` does not
    // know.
    return protocol_from_name(name).value_or(MonitorProtocol::omron);
}

}  // namespace

// The keys come out in the order they are set here. Optional fields that are absent are written as
// null instead of being left out, so a reader finds the same keys for each device.
nlohmann::ordered_json to_json(const PairedDevice& device) {
    nlohmann::ordered_json json;
    json["device_identifier"] = device.device_identifier;
    json["model"] = device.model;
    json["ble_id"] = device.ble_id;
    json["paired_at"] = device.paired_at;
    json["last_seen_at"] = device.last_seen_at ? nlohmann::ordered_json(*device.last_seen_at) : nullptr;
    json["is_disabled"] = device.is_disabled;
    json["bound_person_id"] = device.bound_person_id ? nlohmann::ordered_json(*device.bound_person_id) : nullptr;
    json["bound_person_name"] = device.bound_person_name ? nlohmann::ordered_json(*device.bound_person_name) : nullptr;
    json["protocol"] = protocol_name(device.protocol);
    const auto text_or_null = [](const std::optional<std::string>& text) {
        return text ? nlohmann::ordered_json(*text) : nlohmann::ordered_json(nullptr);
    };
    json["last_sync_success_at"] = text_or_null(device.last_sync_success_at);
    json["last_sync_attempt_at"] = text_or_null(device.last_sync_attempt_at);
    json["last_error_code"] = text_or_null(device.last_error_code);
    json["last_error_message"] = text_or_null(device.last_error_message);
    return json;
}

// Tries three searches from strict to loose and takes the first that gives a row. All of them are
// limited to live `devices` rows, so a row outside that condition is not found even when its
// identifier is equal.
std::optional<BoundDevice> find_bound_device_for_paired(db::Connection& connection, std::string_view device_identifier,
                                                        std::string_view ble_id) {
    const std::string identifier(device_identifier);
    const std::string id(ble_id);

    // A comparison in SQLite is 1 or 0, so sorting by it in descending order puts a row stored
    // under the device identifier before one stored under the Bluetooth id. The lowest row id
    // settles a tie.
    if (auto exact =
            first_bound_row(connection,
                            fmt::format("SELECT id, person_id FROM devices WHERE {} AND (device_identifier = ?1 OR "
                                        "device_identifier = ?2) ORDER BY device_identifier = ?1 DESC, id LIMIT 1",
                                        db::kLiveDevice),
                            identifier, id))
        return exact;

    // Catches identifiers that differ only in their spaces: "My  Cuff" with two spaces matches a
    // stored "My Cuff". Both sides pass through the same normalising, which is what makes them
    // comparable.
    if (auto loose = first_bound_row(
            connection,
            fmt::format("SELECT id, person_id FROM devices WHERE {} AND ({} = {} OR device_identifier = ?2) "
                        "ORDER BY device_identifier = ?2 DESC, id LIMIT 1",
                        db::kLiveDevice, normalised("device_identifier"), normalised("?1")),
            identifier, id))
        return loose;

    // The last step looks for the token inside longer text, so "BLEsmart_00AB" finds a row named
    // "Kitchen BLEsmart_00AB". Of several such rows the lowest id wins.
    if (auto token = blesmart_token(device_identifier))
        return first_bound_row(
            connection,
            fmt::format("SELECT id, person_id FROM devices WHERE {} AND (instr(device_identifier, ?1) > 0 OR "
                        "instr(device_name, ?1) > 0) ORDER BY id LIMIT 1",
                        db::kLiveDevice),
            *token);
    return std::nullopt;
}

// Gives a record only for a monitor that has a key and is not disabled. Binding and unbinding
// start here, so both refuse a disabled monitor.
std::expected<PairedDeviceRecord, std::string> load_paired_record_by_ble_id(std::string_view ble_id) {
    auto connection = open_registry();
    if (!connection) return std::unexpected(connection.error());

    const std::string not_paired =
        fmt::format("No pairing key found for '{}'. Pair the device first from the Devices screen.", ble_id);
    constexpr std::string_view what = "paired record lookup";
    auto row = db::query_row(
        *connection,
        "SELECT device_identifier, ble_id, pairing_key, protocol FROM omron_paired_devices WHERE ble_id = ?1", what,
        ble_id);
    // A failed query, an unknown id and a row without a key all give the same advice, to pair the
    // device. The key is tested before the record is built from the row.
    if (!row || !*row || (*row)->is_null(2)) return std::unexpected(not_paired);
    PairedDeviceRecord record{(*row)->text(0), (*row)->text(1), (*row)->text(2), stored_protocol((*row)->text(3))};

    auto disabled =
        db::query_value<std::int64_t>(*connection, "SELECT is_disabled FROM omron_paired_devices WHERE ble_id = ?1",
                                      "Failed to inspect paired device state", ble_id);
    if (!disabled) return std::unexpected(disabled.error());
    // Without a value the device counts as enabled. This test follows the key test, so a disabled
    // monitor without a key is reported as not paired.
    if (disabled->value_or(0) != 0)
        return std::unexpected(
            fmt::format("Device '{}' is disabled. Enable it first in Devices.", record.device_identifier));
    return record;
}

std::expected<BoundDevice, std::string> resolve_bound_device(const PairedDeviceRecord& record) {
    auto connection = db::open_existing_store();
    if (!connection) return std::unexpected(connection.error());
    if (auto bound = find_bound_device_for_paired(*connection, record.device_identifier, record.ble_id)) return *bound;
    // The message offers both identifiers because the exact search in
    // `find_bound_device_for_paired` accepts a row stored under either.
    return std::unexpected(fmt::format(
        "Device '{0}' is paired but not bound in devices table. Bind it with either identifier form: varnolite "
        "devices:bind --person NAME --identifier '{0}' OR varnolite devices:bind --person NAME --identifier '{1}'",
        record.device_identifier, record.ble_id));
}

// Lists the monitors by newest `devices` row first and, within one row, by latest pairing. A
// successful result holds at least one id; having none is an error.
std::expected<std::vector<std::string>, std::string> resolve_ble_ids_for_person(std::int64_t person_id) {
    auto connection = open_registry();
    if (!connection) return std::unexpected(connection.error());
    // The label is used only in messages, so a missing name does not stop the lookup: person 7
    // then appears as "person_id=7".
    const std::string label = person_name(*connection, person_id).value_or(fmt::format("person_id={}", person_id));

    auto bound = db::query_value<std::int64_t>(
        *connection, fmt::format("SELECT COUNT(*) FROM devices WHERE person_id = ?1 AND {}", db::kLiveDevice),
        "Failed to query bound devices", person_id);
    if (!bound) return std::unexpected(bound.error());
    // Having no bound device is told apart from having one that matches no monitor, because the
    // user must bind in the first case and pair or enable in the second.
    if (bound->value_or(0) == 0)
        return std::unexpected(fmt::format("No device is bound for {}. Bind one first in the Devices screen.", label));

    // The join accepts the forms a binding may take: either identifier, the same text with other
    // spacing, or a longer text that contains the monitor's identifier. The "d." is put directly
    // before `kLiveDevice`, so that condition has to begin with a column name, and only this first
    // column gets the prefix. A null `is_disabled` counts as enabled.
    const std::string sql = fmt::format(
        "SELECT p.ble_id FROM devices d JOIN omron_paired_devices p ON ("
        "p.ble_id = d.device_identifier OR p.device_identifier = d.device_identifier OR {} = {} OR "
        "instr(d.device_identifier, p.device_identifier) > 0 OR instr(d.device_name, p.device_identifier) > 0) "
        "WHERE d.person_id = ?1 AND d.{} AND COALESCE(p.is_disabled, 0) = 0 "
        "ORDER BY d.id DESC, p.paired_at DESC",
        normalised("p.device_identifier"), normalised("d.device_identifier"), db::kLiveDevice);
    auto rows = db::query(*connection, sql, "paired device for person", person_id);
    std::vector<std::string> ble_ids;
    // A monitor whose stored names match two of the person's devices rows still counts once.
    while (rows) {
        auto row = rows->step();
        // A failed step ends the loop just as the last row does, and the ids gathered so far are
        // still returned.
        if (!row || !*row) break;
        std::string ble_id = rows->text(0);
        // Keeping the first occurrence preserves the query's order, on which
        // `resolve_ble_id_for_person` relies.
        if (std::ranges::find(ble_ids, ble_id) == ble_ids.end()) ble_ids.push_back(std::move(ble_id));
    }
    if (!ble_ids.empty()) return ble_ids;
    return std::unexpected(
        fmt::format("No active paired Omron device matches {}'s bound device. Pair/re-pair or enable the device in the "
                    "Devices screen.",
                    label));
}

std::expected<std::string, std::string> resolve_ble_id_for_person(std::int64_t person_id) {
    auto ble_ids = resolve_ble_ids_for_person(person_id);
    if (!ble_ids) return std::unexpected(ble_ids.error());
    // The list is not empty on success, so there is a first element: the monitor of the newest
    // binding.
    return ble_ids->front();
}

// Reads all monitors first, then adds person, sync status and a better name to each. A failure in
// the first part fails the whole list; in the second it only leaves the fields concerned as they
// were.
std::expected<std::vector<PairedDevice>, std::string> list_paired_devices() {
    auto present = db::open_existing_store_if_present();
    if (!present) return std::unexpected(present.error());
    // A store that does not exist yet means that nothing is paired, which is an empty list and not
    // an error.
    if (!*present) return std::vector<PairedDevice>{};
    db::Connection& connection = **present;
    if (auto schema = db::ensure_monitor_schema(connection); !schema) return std::unexpected(schema.error());

    auto statement = db::Statement::prepare(
        connection,
        "SELECT device_identifier, model, ble_id, paired_at, last_seen_at, is_disabled, protocol "
        "FROM omron_paired_devices "
        "ORDER BY paired_at DESC",
        "Failed to prepare paired-devices query");
    if (!statement) return std::unexpected(statement.error());
    std::vector<PairedDevice> devices;
    while (true) {
        // A step has three outcomes: an error, which discards the rows read so far, the end of the
        // rows, or a row to read. The column numbers below follow the order of the SELECT.
        auto row = statement->step("Failed to query paired devices");
        if (!row) return std::unexpected(row.error());
        if (!*row) break;
        devices.push_back(PairedDevice{
            .device_identifier = statement->text(0),
            .model = statement->text(1),
            .ble_id = statement->text(2),
            .paired_at = statement->text(3),
            .last_seen_at = statement->optional_text(4),
            .is_disabled = statement->integer(5) != 0,
            .bound_person_id = std::nullopt,
            .bound_person_name = std::nullopt,
            .protocol = stored_protocol(statement->text(6)),
        });
    }

    for (PairedDevice& device : devices) {
        const auto bound = find_bound_device_for_paired(connection, device.device_identifier, device.ble_id);
        // A monitor bound to nobody stays in the list with its person and sync fields empty, and
        // it keeps its stored identifier, even a generic one.
        if (!bound) continue;
        device.bound_person_id = bound->person_id;
        device.bound_person_name = person_name(connection, bound->person_id);
        if (auto status = db::query_row(connection,
                                        "SELECT last_sync_success_at, last_sync_attempt_at, last_error_code, "
                                        "last_error_message FROM devices WHERE id = ?1",
                                        "device sync status lookup", bound->device_id);
            status && *status) {
            device.last_sync_success_at = (*status)->optional_text(0);
            device.last_sync_attempt_at = (*status)->optional_text(1);
            device.last_error_code = (*status)->optional_text(2);
            device.last_error_message = (*status)->optional_text(3);
        }
        // This comes last because the matching above needs the identifier as stored. The
        // replacement changes only the returned copy, so afterwards `device_identifier` may be a
        // display name that no registry row holds; `ble_id` still identifies the monitor.
        if (is_placeholder_identifier(device.device_identifier, device.model))
            if (auto name = bound_display_name(connection, bound->device_id)) device.device_identifier = *name;
    }
    return devices;
}

// A row whose Bluetooth id equals the text goes before one that matches by identifier, and among
// the latter the newest pairing wins. Unknown text comes back unchanged as if it were a Bluetooth
// id, so success does not prove that the device is paired.
std::expected<std::string, std::string> ble_id_for_identifier(std::string_view identifier) {
    auto connection = open_registry();
    if (!connection) return std::unexpected(connection.error());
    auto ble_id = db::query_value<std::string>(*connection,
                                               "SELECT ble_id FROM omron_paired_devices "
                                               "WHERE ble_id = ?1 OR device_identifier = ?1 "
                                               "ORDER BY ble_id = ?1 DESC, paired_at DESC LIMIT 1",
                                               "Failed to query paired devices", identifier);
    if (!ble_id) return std::unexpected(ble_id.error());
    return ble_id->value_or(std::string(identifier));
}

// The monitor and the person are both checked before anything is written, so an unknown one leaves
// the tables untouched.
std::expected<std::string, std::string> bind_paired_device_to_person(std::string_view ble_id, std::int64_t person_id) {
    auto record = load_paired_record_by_ble_id(ble_id);
    if (!record) return std::unexpected(record.error());
    auto connection = open_registry();
    if (!connection) return std::unexpected(connection.error());
    const auto name = person_name(*connection, person_id);
    if (!name) return std::unexpected(fmt::format("Person id {} not found.", person_id));

    // A monitor that is already bound has its row moved to the new person instead of getting a
    // second one. COALESCE keeps a device name that is already set and fills in the identifier
    // only where the name is null.
    if (auto bound = find_bound_device_for_paired(*connection, record->device_identifier, record->ble_id)) {
        auto updated = db::execute(
            *connection, "UPDATE devices SET person_id = ?1, device_name = COALESCE(device_name, ?2) WHERE id = ?3",
            "Failed to update bound device", person_id, record->device_identifier, bound->device_id);
        if (!updated) return std::unexpected(updated.error());
    } else {
        // The search above sees only live rows, so a row with this identifier may still exist. The
        // conflict clause then reuses that row and, unlike the update above, overwrites its name.
        auto inserted =
            db::execute(*connection,
                        "INSERT INTO devices (person_id, device_identifier, device_name) VALUES (?1, ?2, ?2) "
                        "ON CONFLICT(device_identifier) DO UPDATE SET person_id = excluded.person_id, "
                        "device_name = excluded.device_name",
                        "Failed to bind device", person_id, record->device_identifier);
        if (!inserted) return std::unexpected(inserted.error());
    }
    return fmt::format("Bound '{}' to {}.", record->device_identifier, *name);
}

// Ends only the tie to a person; the pairing stays. A monitor without a bound row is a success
// with its own message, so repeating the call does no harm.
std::expected<std::string, std::string> unbind_paired_device(std::string_view ble_id) {
    auto record = load_paired_record_by_ble_id(ble_id);
    if (!record) return std::unexpected(record.error());
    auto connection = open_registry();
    if (!connection) return std::unexpected(connection.error());

    const auto bound = find_bound_device_for_paired(*connection, record->device_identifier, record->ble_id);
    if (!bound) return fmt::format("'{}' is already unassigned. Device is still paired.", record->device_identifier);

    constexpr std::string_view what = "Failed to unbind device";
    // The release takes effect only with the commit below; an error from `release_device` returns
    // before reaching it.
    auto transaction = db::Transaction::begin(*connection, what);
    if (!transaction) return std::unexpected(transaction.error());
    auto released = db::release_device(*connection, bound->device_id, record->device_identifier);
    if (!released) return std::unexpected(released.error());
    if (auto committed = transaction->commit(what); !committed) return std::unexpected(committed.error());
    // The outcome of the release picks the message: the row was deleted, or it was kept for the
    // readings that belong to it.
    if (*released == db::DeviceRelease::deleted)
        return fmt::format("Removed profile assignment from '{}'. Device remains paired.", record->device_identifier);
    return fmt::format("Removed profile assignment from '{}'. Historical readings were kept.",
                       record->device_identifier);
}

// Looks the monitor up directly, because `load_paired_record_by_ble_id` refuses a disabled one and
// could not be used to enable it again.
std::expected<std::string, std::string> set_paired_device_disabled(std::string_view ble_id, bool disabled) {
    auto connection = open_registry();
    if (!connection) return std::unexpected(connection.error());

    auto found = db::query_value<std::string>(*connection,
                                              "SELECT device_identifier FROM omron_paired_devices WHERE ble_id = ?1",
                                              "paired device lookup", ble_id);
    // A failed query gives the same message as an unknown id.
    if (!found || !*found) return std::unexpected("Paired device not found.");
    const std::string identifier = **found;

    // Only the flag is written, so the key and the binding remain for when the device is enabled
    // again. Setting the state it already has succeeds as well.
    auto updated = db::execute(*connection, "UPDATE omron_paired_devices SET is_disabled = ?1 WHERE ble_id = ?2",
                               "Failed to update device status", disabled ? 1 : 0, ble_id);
    if (!updated) return std::unexpected(updated.error());
    return disabled ? fmt::format("Disabled '{}'.", identifier) : fmt::format("Enabled '{}'.", identifier);
}

}  // namespace monitor_store
