/*
 * Ties two tables together: omron_paired_devices, which holds pairing keys by ble_id, and devices,
 * which links an identifier to a person. The two are matched by text rather than by a shared key,
 * in find_bound_device_for_paired, and listing, binding, unbinding and resolve_bound_device build
 * on it. That lookup borrows the caller's connection, while the calls that start from a ble_id or
 * a person open their own. Binding and unbinding load the paired record first, which turns away a
 * disabled device. Unbinding a row that has readings renames it to an archived identifier, and the
 * lookups skip it from then on.
 */
#include "omron/paired_registry.h"

#include <chrono>

#include <fmt/format.h>

#include "db/schema.h"
#include "db/statement.h"
#include "db/transaction.h"
#include "omron/names.h"

namespace omron {
namespace {

// Every archived identifier matches this LIKE pattern; lookups exclude those rows.
constexpr std::string_view kNotArchived = "device_identifier NOT LIKE '__archived__:%'";

/// SQL that collapses runs of spaces (two into one, four times over) and trims the ends.
std::string normalised(std::string_view expression) {
    // Each pass halves a run of spaces, rounding up, so four passes bring a run of up to 16 down
    // to one: 16, 8, 4, 2, 1. The expression is pasted into the SQL as it stands, so it must be a
    // column name or a placeholder such as ?1, not a value.
    return fmt::format("trim(replace(replace(replace(replace({}, '  ', ' '), '  ', ' '), '  ', ' '), '  ', ' '))",
                       expression);
}

// Ensuring the schema here lets callers query the tables at once; a failure of either step comes
// back as its error text.
std::expected<db::Connection, std::string> open_registry() {
    auto connection = db::open_monitor();
    if (!connection) return std::unexpected(connection.error());
    if (auto schema = db::ensure_monitor_schema(*connection); !schema) return std::unexpected(schema.error());
    return connection;
}

/// The first (id, person_id) row of a lookup step; a failing statement is no row.
template <typename... T>
std::optional<BoundDevice> first_bound_row(db::Connection& connection, const std::string& sql, const T&... values) {
    // The SQL has to select id first and person_id second, since the columns are read by position.
    // An empty result sends find_bound_device_for_paired on to its next, looser step.
    auto statement = db::Statement::prepare(connection, sql, "bound device lookup");
    if (!statement || !statement->bind("bound device lookup", values...)) return std::nullopt;
    auto row = statement->step("bound device lookup");
    if (!row || !*row) return std::nullopt;
    return BoundDevice{statement->integer(0), statement->integer(1)};
}

/// The "BLEsmart_..." token of an identifier: the marker and the ASCII letters, digits and
/// underscores that follow it.
std::optional<std::string> blesmart_token(std::string_view identifier) {
    // The spelling BLEsmart_ is searched for in the whole text before BLESmart_ is tried. The scan
    // then starts at the marker itself, whose characters all pass the word test, so "Omron
    // BLEsmart_01AB-x" gives "BLEsmart_01AB".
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

// Folds only A to Z, so bytes outside ASCII have to match exactly and the result does not depend
// on the locale.
bool equals_ascii_ci(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

/// A stored identifier that names no particular monitor, so a bound device's name reads better.
bool is_placeholder_identifier(std::string_view identifier, std::string_view model) {
    const std::string_view trimmed = trim_unicode(identifier);
    if (trimmed.empty()) return true;
    for (std::string_view placeholder : {"HEM-7321T", "Omron", "omron device"})
        if (equals_ascii_ci(trimmed, placeholder)) return true;
    // An identifier that merely repeats the model counts as a placeholder, except for a BLEsmart
    // name. Pairing can store such a name as its own model, because infer_model_from_device_name
    // returns the whole name when it has no bracket, and without this exception the list would
    // replace it.
    return !is_blesmart_name(identifier) && equals_ascii_ci(trimmed, trim_unicode(model));
}

std::optional<std::string> person_name(db::Connection& connection, std::int64_t person_id) {
    auto statement = db::Statement::prepare(connection, "SELECT name FROM people WHERE id = ?1", "person lookup");
    // No such person and a failed query look the same to callers: both give no name.
    if (!statement || !statement->bind("person lookup", person_id)) return std::nullopt;
    auto row = statement->step("person lookup");
    if (!row || !*row) return std::nullopt;
    return statement->optional_text(0);
}

/// The bound row's device name, else its identifier, when that is not blank.
std::optional<std::string> bound_display_name(db::Connection& connection, std::int64_t device_id) {
    auto statement = db::Statement::prepare(
        connection, "SELECT device_name, device_identifier FROM devices WHERE id = ?1", "device name lookup");
    if (!statement || !statement->bind("device name lookup", device_id)) return std::nullopt;
    auto row = statement->step("device name lookup");
    if (!row || !*row) return std::nullopt;
    std::string name = statement->text(0);
    // Only an empty device name falls back to the identifier. The blank test comes after that
    // choice, so a name made of spaces alone gives no result rather than the identifier.
    if (name.empty()) name = statement->text(1);
    if (trim_unicode(name).empty()) return std::nullopt;
    return name;
}

/// The first column of the first row as an integer (0 without a row).
template <typename... T>
std::expected<std::int64_t, std::string> query_integer(db::Connection& connection, std::string_view sql,
                                                       std::string_view what, const T&... values) {
    // Unlike first_bound_row, this passes database errors on. A missing row counts as 0, which the
    // is_disabled check reads as enabled; the COUNT queries do not depend on that, as they return
    // a row even when nothing matches.
    auto statement = db::Statement::prepare(connection, sql, what);
    if (!statement) return std::unexpected(statement.error());
    if (auto bound = statement->bind(what, values...); !bound) return std::unexpected(bound.error());
    auto row = statement->step(what);
    if (!row) return std::unexpected(row.error());
    return *row ? statement->integer(0) : 0;
}

}  // namespace

// Every key is written on each call, in the order below, because ordered_json keeps insertion
// order. An unset optional becomes an explicit null rather than a missing key.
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
    return json;
}

// Tries three queries from strict to loose and stops at the first that yields a row, so an exact
// match is preferred to a loose one. A step whose statement fails is passed over like one without
// a match.
std::optional<BoundDevice> find_bound_device_for_paired(db::Connection& connection, std::string_view device_identifier,
                                                        std::string_view ble_id) {
    const std::string identifier(device_identifier);
    const std::string id(ble_id);

    // The comparison in ORDER BY yields 1 or 0, so descending order puts a row stored under the
    // device identifier ahead of one stored under the ble_id; the lowest id settles what is left.
    if (auto exact =
            first_bound_row(connection,
                            fmt::format("SELECT id, person_id FROM devices WHERE {} AND (device_identifier = ?1 OR "
                                        "device_identifier = ?2) ORDER BY device_identifier = ?1 DESC, id LIMIT 1",
                                        kNotArchived),
                            identifier, id))
        return exact;

    // Stored text and argument both go through normalised here, so "BP  786N " finds a row stored
    // as "BP 786N".
    if (auto loose = first_bound_row(
            connection,
            fmt::format("SELECT id, person_id FROM devices WHERE {} AND ({} = {} OR device_identifier = ?2) "
                        "ORDER BY device_identifier = ?2 DESC, id LIMIT 1",
                        kNotArchived, normalised("device_identifier"), normalised("?1")),
            identifier, id))
        return loose;

    // The last resort searches for the BLEsmart token inside the stored identifier or the device
    // name, which finds a row whose text around the token differs. The lowest id wins, and an
    // identifier without a token ends with no match.
    if (auto token = blesmart_token(device_identifier))
        return first_bound_row(
            connection,
            fmt::format("SELECT id, person_id FROM devices WHERE {} AND (instr(device_identifier, ?1) > 0 OR "
                        "instr(device_name, ?1) > 0) ORDER BY id LIMIT 1",
                        kNotArchived),
            *token);
    return std::nullopt;
}

std::expected<PairedDeviceRecord, std::string> load_paired_record_by_ble_id(std::string_view ble_id) {
    auto connection = open_registry();
    if (!connection) return std::unexpected(connection.error());

    // One text serves a failed query, an unknown ble_id and a row whose pairing_key is NULL, so a
    // caller sees all three as not paired.
    const std::string not_paired =
        fmt::format("No pairing key found for '{}'. Pair the device first from the Devices screen.", ble_id);
    constexpr std::string_view what = "paired record lookup";
    auto statement = db::Statement::prepare(
        *connection, "SELECT device_identifier, ble_id, pairing_key FROM omron_paired_devices WHERE ble_id = ?1", what);
    if (!statement || !statement->bind(what, ble_id)) return std::unexpected(not_paired);
    auto row = statement->step(what);
    if (!row || !*row || statement->is_null(2)) return std::unexpected(not_paired);
    PairedDeviceRecord record{statement->text(0), statement->text(1), statement->text(2)};

    // The flag is read on its own, after the record, so that a database error or a disabled device
    // gets its own message instead of the not-paired one.
    auto disabled = query_integer(*connection, "SELECT is_disabled FROM omron_paired_devices WHERE ble_id = ?1",
                                  "Failed to inspect paired device state", ble_id);
    if (!disabled) return std::unexpected(disabled.error());
    if (*disabled != 0)
        return std::unexpected(
            fmt::format("Device '{}' is disabled. Enable it first in Devices.", record.device_identifier));
    return record;
}

std::expected<BoundDevice, std::string> resolve_bound_device(const PairedDeviceRecord& record) {
    // load_paired_record_by_ble_id ensures the schema before it returns a record, so a plain open
    // is enough for a record that came from there.
    auto connection = db::open_monitor();
    if (!connection) return std::unexpected(connection.error());
    if (auto bound = find_bound_device_for_paired(*connection, record.device_identifier, record.ble_id)) return *bound;
    // Argument 0 appears twice, hence the numbered fields; fmt does not accept a plain {} mixed in
    // with them.
    return std::unexpected(fmt::format(
        "Device '{0}' is paired but not bound in devices table. Bind it with either identifier form: varnolite "
        "devices:bind --person NAME --identifier '{0}' OR varnolite devices:bind --person NAME --identifier '{1}'",
        record.device_identifier, record.ble_id));
}

std::expected<std::string, std::string> resolve_ble_id_for_person(std::int64_t person_id) {
    auto connection = open_registry();
    if (!connection) return std::unexpected(connection.error());
    // The label is used only in messages, so an unknown person does not stop the call here; it
    // falls back to text such as person_id=7.
    const std::string label = person_name(*connection, person_id).value_or(fmt::format("person_id={}", person_id));

    // Counting first separates a person with no bound device from one whose device has no active
    // pairing, since the join below returns no row in either case.
    auto bound = query_integer(*connection,
                               fmt::format("SELECT COUNT(*) FROM devices WHERE person_id = ?1 AND {}", kNotArchived),
                               "Failed to query bound devices", person_id);
    if (!bound) return std::unexpected(bound.error());
    if (*bound == 0)
        return std::unexpected(fmt::format("No device is bound for {}. Bind one first in the Devices screen.", label));

    // With several candidates the highest devices id wins, then the latest paired_at: if rows 4
    // and 9 are both paired, the ble_id for row 9 is returned. A NULL is_disabled counts as
    // enabled. The "d." in front of kNotArchived works only because that text begins with a bare
    // column name, which has to stay so.
    const std::string sql = fmt::format(
        "SELECT p.ble_id FROM devices d JOIN omron_paired_devices p ON ("
        "p.ble_id = d.device_identifier OR p.device_identifier = d.device_identifier OR {} = {} OR "
        "instr(d.device_identifier, p.device_identifier) > 0 OR instr(d.device_name, p.device_identifier) > 0) "
        "WHERE d.person_id = ?1 AND d.{} AND COALESCE(p.is_disabled, 0) = 0 "
        "ORDER BY d.id DESC, p.paired_at DESC LIMIT 1",
        normalised("p.device_identifier"), normalised("d.device_identifier"), kNotArchived);
    constexpr std::string_view what = "paired device for person";
    auto statement = db::Statement::prepare(*connection, sql, what);
    // A failed statement ends in the same message as a join without a match.
    if (statement && statement->bind(what, person_id)) {
        if (auto row = statement->step(what); row && *row) return statement->text(0);
    }
    return std::unexpected(
        fmt::format("No active paired Omron device matches {}'s bound device. Pair/re-pair or enable the device in the "
                    "Devices screen.",
                    label));
}

std::expected<std::vector<PairedDevice>, std::string> list_paired_devices() {
    auto present = db::open_monitor_if_present();
    if (!present) return std::unexpected(present.error());
    // Having no database yet is not an error here: the list is simply empty.
    if (!*present) return std::vector<PairedDevice>{};
    db::Connection& connection = **present;
    if (auto schema = db::ensure_monitor_schema(connection); !schema) return std::unexpected(schema.error());

    auto statement = db::Statement::prepare(
        connection,
        "SELECT device_identifier, model, ble_id, paired_at, last_seen_at, is_disabled FROM omron_paired_devices "
        "ORDER BY paired_at DESC",
        "Failed to prepare paired-devices query");
    if (!statement) return std::unexpected(statement.error());
    std::vector<PairedDevice> devices;
    while (true) {
        auto row = statement->step("Failed to query paired devices");
        if (!row) return std::unexpected(row.error());
        if (!*row) break;
        // The two binding fields come from the devices table and are filled in by the loop after
        // this one.
        devices.push_back(PairedDevice{
            .device_identifier = statement->text(0),
            .model = statement->text(1),
            .ble_id = statement->text(2),
            .paired_at = statement->text(3),
            .last_seen_at = statement->optional_text(4),
            .is_disabled = statement->integer(5) != 0,
            .bound_person_id = std::nullopt,
            .bound_person_name = std::nullopt,
        });
    }

    for (PairedDevice& device : devices) {
        const auto bound = find_bound_device_for_paired(connection, device.device_identifier, device.ble_id);
        if (!bound) continue;
        // The id can be set while the name stays empty, namely when person_name finds no row.
        device.bound_person_id = bound->person_id;
        device.bound_person_name = person_name(connection, bound->person_id);
        // The swap comes last because the lookup above needs the stored identifier. After it,
        // device_identifier may hold a display name, so ble_id is the field to pass to later calls
        // on the device.
        if (is_placeholder_identifier(device.device_identifier, device.model))
            if (auto name = bound_display_name(connection, bound->device_id)) device.device_identifier = *name;
    }
    return devices;
}

std::expected<std::string, std::string> ble_id_for_identifier(std::string_view identifier) {
    auto connection = open_registry();
    if (!connection) return std::unexpected(connection.error());
    constexpr std::string_view kLookup = "Failed to query paired devices";
    // A pairing whose ble_id equals the text outranks one whose device identifier does; among
    // equals the latest paired_at wins.
    auto statement = db::Statement::prepare(*connection,
                                            "SELECT ble_id FROM omron_paired_devices "
                                            "WHERE ble_id = ?1 OR device_identifier = ?1 "
                                            "ORDER BY ble_id = ?1 DESC, paired_at DESC LIMIT 1",
                                            kLookup);
    if (!statement) return std::unexpected(statement.error());
    if (auto bound = statement->bind(kLookup, identifier); !bound) return std::unexpected(bound.error());
    auto row = statement->step(kLookup);
    if (!row) return std::unexpected(row.error());
    // Text that matches no pairing comes back unchanged, so a caller must not take success as
    // proof that the device is paired.
    return *row ? statement->text(0) : std::string(identifier);
}

std::expected<std::string, std::string> bind_paired_device_to_person(std::string_view ble_id, std::int64_t person_id) {
    // Loading the record also refuses a disabled device, so it has to be enabled before it can be
    // given to a person.
    auto record = load_paired_record_by_ble_id(ble_id);
    if (!record) return std::unexpected(record.error());
    auto connection = open_registry();
    if (!connection) return std::unexpected(connection.error());
    // Checked before the writes, so an unknown person id leaves the devices table untouched.
    const auto name = person_name(*connection, person_id);
    if (!name) return std::unexpected(fmt::format("Person id {} not found.", person_id));

    // Updating the matched row by id keeps its stored identifier and its readings, even when the
    // match was a loose one. COALESCE fills in only a NULL name, so a name already there survives.
    if (auto bound = find_bound_device_for_paired(*connection, record->device_identifier, record->ble_id)) {
        auto updated = db::execute(
            *connection, "UPDATE devices SET person_id = ?1, device_name = COALESCE(device_name, ?2) WHERE id = ?3",
            "Failed to update bound device", person_id, record->device_identifier, bound->device_id);
        if (!updated) return std::unexpected(updated.error());
    } else {
        // The identifier doubles as the name of a new row. The conflict branch takes over a row
        // with the same identifier that the lookup did not return, such as one added in the
        // meantime, and there the name is overwritten.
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

std::expected<std::string, std::string> unbind_paired_device(std::string_view ble_id) {
    auto record = load_paired_record_by_ble_id(ble_id);
    if (!record) return std::unexpected(record.error());
    auto connection = open_registry();
    if (!connection) return std::unexpected(connection.error());

    const auto bound = find_bound_device_for_paired(*connection, record->device_identifier, record->ble_id);
    // Nothing to unbind is reported as success, so the call can be repeated.
    if (!bound) return fmt::format("'{}' is already unassigned. Device is still paired.", record->device_identifier);

    // This count decides between two ways out: without readings the row is deleted, otherwise it
    // is kept and renamed, because readings refer to it by device_id.
    auto readings = query_integer(*connection, "SELECT COUNT(*) FROM readings WHERE device_id = ?1",
                                  "Failed to inspect device readings", bound->device_id);
    if (!readings) return std::unexpected(readings.error());

    if (*readings == 0) {
        // The run history must go first (it references the row); both deletes or neither.
        constexpr std::string_view what = "Failed to unbind device";
        // The error returns below leave before the commit, so success is reported only once both
        // deletes are committed.
        auto transaction = db::Transaction::begin(*connection, what);
        if (!transaction) return std::unexpected(transaction.error());
        if (auto r =
                db::execute(*connection, "DELETE FROM sync_run_devices WHERE device_id = ?1", what, bound->device_id);
            !r)
            return std::unexpected(r.error());
        if (auto r = db::execute(*connection, "DELETE FROM devices WHERE id = ?1", what, bound->device_id); !r)
            return std::unexpected(r.error());
        if (auto committed = transaction->commit(what); !committed) return std::unexpected(committed.error());
        return fmt::format("Removed profile assignment from '{}'. Device remains paired.", record->device_identifier);
    }

    const auto unix_seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    // The time becomes part of the archived identifier, so a clock set before 1970 is refused
    // before the row is changed.
    if (unix_seconds < 0)
        return std::unexpected("Failed to archive binding timestamp: system clock is before the Unix epoch");
    // Row 7 becomes, for example, __archived__:7:1700000000. The lookups then skip it and its
    // former identifier is free for a fresh row, while the readings keep pointing at id 7.
    // person_id is left as it is, so the history stays with that person. The paired identifier
    // goes into device_name only when that is NULL or empty.
    auto archived = db::execute(
        *connection,
        "UPDATE devices SET device_identifier = ?1, device_name = CASE WHEN device_name IS NULL OR "
        "device_name = '' THEN ?2 ELSE device_name END WHERE id = ?3",
        "Failed to archive old device binding", fmt::format("__archived__:{}:{}", bound->device_id, unix_seconds),
        record->device_identifier, bound->device_id);
    if (!archived) return std::unexpected(archived.error());
    return fmt::format("Removed profile assignment from '{}'. Historical readings were kept.",
                       record->device_identifier);
}

std::expected<std::string, std::string> set_paired_device_disabled(std::string_view ble_id, bool disabled) {
    auto connection = open_registry();
    if (!connection) return std::unexpected(connection.error());

    constexpr std::string_view what = "paired device lookup";
    // Reads the table directly instead of calling load_paired_record_by_ble_id, which refuses a
    // disabled device and would make enabling one impossible. It also catches an unknown ble_id,
    // for which the UPDATE would change no row and still succeed.
    auto statement = db::Statement::prepare(
        *connection, "SELECT device_identifier FROM omron_paired_devices WHERE ble_id = ?1", what);
    if (!statement || !statement->bind(what, ble_id)) return std::unexpected("Paired device not found.");
    auto row = statement->step(what);
    if (!row || !*row) return std::unexpected("Paired device not found.");
    const std::string identifier = statement->text(0);

    // Only the flag changes. The key and the person binding stay, so enabling brings the device
    // back without pairing again.
    auto updated = db::execute(*connection, "UPDATE omron_paired_devices SET is_disabled = ?1 WHERE ble_id = ?2",
                               "Failed to update device status", disabled ? 1 : 0, ble_id);
    if (!updated) return std::unexpected(updated.error());
    return disabled ? fmt::format("Disabled '{}'.", identifier) : fmt::format("Enabled '{}'.", identifier);
}

}  // namespace omron
