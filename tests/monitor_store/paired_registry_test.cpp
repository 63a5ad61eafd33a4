/*
 * Checks how a paired monitor is tied to a person, using a database in a temporary home. The
 * pairing, with its key and disabled flag, sits in omron_paired_devices, while a row in devices
 * binds a monitor to a person and carries the readings. The two are matched by text: the
 * identifier, the Bluetooth id or a name token found inside a longer label. Unbinding keeps a row
 * that has readings by renaming it to an archived identifier, and such rows must never count as a
 * binding again. The final test runs without a database file.
 */
#include <gtest/gtest.h>

#include "db/devices.h"
#include "db/temp_home.h"
#include "monitor_store/paired_registry.h"
#include "monitor_store/pairing_store.h"
#include "support/error_of.h"

namespace {

using testing_support::error_of;

using testing_db::add_device;
using testing_db::add_person;
using testing_db::add_reading;
using testing_db::exec;
using testing_db::query_integer;

// Stored with the pairings and compared as text on loading; no test here connects with it.
constexpr const char* kKey = "00112233445566778899aabbccddeeff";

class RegistryTest : public ::testing::Test {
protected:
    // Returns void because ASSERT_TRUE needs that. A failure leaves this helper but not the
    // calling test.
    void pair(const std::string& ble_id, const std::string& identifier, const std::string& model = "HEM-7600T") {
        ASSERT_TRUE(monitor_store::upsert_paired_device(ble_id, identifier, model, kKey,
                                                        monitor_store::MonitorProtocol::omron));
    }
    // Reduces a match to its row id, so a test can compare it with an optional, where empty means
    // no binding was found.
    std::optional<std::int64_t> bound_device(const std::string& identifier, const std::string& ble_id) {
        auto found = monitor_store::find_bound_device_for_paired(db_, identifier, ble_id);
        if (!found) return std::nullopt;
        return found->device_id;
    }

    // Declaration order matters: the temporary home must exist before db_ opens the store in it,
    // and alice_ needs db_. Destruction runs the other way, closing the connection before the home
    // goes.
    testing_db::TempHome home_;
    db::Connection db_ = testing_db::open_seeded_store();
    std::int64_t alice_ = add_person(db_, "Alice");
};

TEST_F(RegistryTest, FindsBoundRowByExactNormalisedAndTokenSteps) {
    const auto exact = add_device(db_, alice_, "Omron  Arm");  // also a normalised candidate
    const auto spaced = add_device(db_, alice_, "  Home  monitor   ");
    const auto by_id = add_device(db_, alice_, "AA:BB");
    // Found through its device name: the token BLEsmart_00001234 sits inside a longer label, and
    // the "[HEM]" suffix in the query does not hinder the match.
    const auto by_name = add_device(db_, alice_, "kitchen", "Omron BLEsmart_00001234 cuff");
    add_device(db_, alice_, "__archived__:9:1700000000");

    struct Case {
        std::string identifier;
        std::string ble_id;
        std::optional<std::int64_t> expected;
    };
    // The id "x" matches no row, so in those cases the identifier alone decides the result.
    const std::vector<Case> cases = {
        {"Omron  Arm", "x", exact},
        {"Home monitor", "x", spaced},       // two spaces and padding collapse
        {"Something else", "AA:BB", by_id},  // the Bluetooth id names the row
        {"BLEsmart_00001234[HEM]", "x", by_name},
        {"BLEsmart_00009999", "x", std::nullopt},
        {"__archived__:9:1700000000", "x", std::nullopt},  // archived rows never match
        {"Nobody", "y", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(bound_device(c.identifier, c.ble_id), c.expected) << c.identifier;
}

TEST_F(RegistryTest, ExactMatchOnIdentifierWinsOverBluetoothId) {
    // Inserted first on purpose: a lookup that simply took the first matching row would return
    // this one and fail the test.
    const auto by_id = add_device(db_, alice_, "AA:BB");
    const auto by_identifier = add_device(db_, alice_, "Monitor");
    EXPECT_EQ(bound_device("Monitor", "AA:BB"), by_identifier);
    EXPECT_NE(by_id, by_identifier);
}

TEST_F(RegistryTest, LoadRefusesUnknownAndDisabledMonitors) {
    // The store exists but holds no pairing yet, so the error tells the user to pair and does not
    // report a missing database.
    EXPECT_EQ(error_of(monitor_store::load_paired_record_by_ble_id("AA:01")),
              "No pairing key found for 'AA:01'. Pair the device first from the Devices screen.");
    pair("AA:01", "BLEsmart_A");
    auto record = monitor_store::load_paired_record_by_ble_id("AA:01");
    ASSERT_TRUE(record);
    EXPECT_EQ(record->device_identifier, "BLEsmart_A");
    EXPECT_EQ(record->pairing_key, kKey);

    // Disabling keeps the pairing and its key but blocks both loading and binding until it is
    // enabled again, as the next calls show.
    EXPECT_EQ(*monitor_store::set_paired_device_disabled("AA:01", true), "Disabled 'BLEsmart_A'.");
    EXPECT_EQ(error_of(monitor_store::load_paired_record_by_ble_id("AA:01")),
              "Device 'BLEsmart_A' is disabled. Enable it first in Devices.");
    EXPECT_EQ(error_of(monitor_store::bind_paired_device_to_person("AA:01", alice_)),
              "Device 'BLEsmart_A' is disabled. Enable it first in Devices.");
    EXPECT_EQ(*monitor_store::set_paired_device_disabled("AA:01", false), "Enabled 'BLEsmart_A'.");
    EXPECT_EQ(*monitor_store::bind_paired_device_to_person("AA:01", alice_), "Bound 'BLEsmart_A' to Alice.");
    EXPECT_EQ(error_of(monitor_store::set_paired_device_disabled("ZZ", true)), "Paired device not found.");
}

TEST_F(RegistryTest, BindUnbindKeepsReadingsByArchiving) {
    pair("AA:01", "BLEsmart_A");
    // An unknown person is refused, and no devices row may remain from the attempt.
    EXPECT_EQ(error_of(monitor_store::bind_paired_device_to_person("AA:01", 999)), "Person id 999 not found.");
    ASSERT_TRUE(monitor_store::bind_paired_device_to_person("AA:01", alice_));
    // A new binding uses the paired identifier for both the identifier and the name.
    EXPECT_EQ(query_integer(db_,
                            "SELECT COUNT(*) FROM devices WHERE device_identifier = 'BLEsmart_A' AND "
                            "device_name = 'BLEsmart_A'"),
              1);

    // Without readings the row goes (with its run history).
    exec(db_, "INSERT INTO sync_runs (trigger) VALUES ('manual')");
    // Gives the device some run history, which must not stop the row from being deleted when it
    // has no readings.
    exec(db_, "INSERT INTO sync_run_devices (sync_run_id, device_id) SELECT 1, id FROM devices");
    EXPECT_EQ(*monitor_store::unbind_paired_device("AA:01"),
              "Removed profile assignment from 'BLEsmart_A'. Device remains paired.");
    EXPECT_EQ(query_integer(db_, "SELECT COUNT(*) FROM devices"), 0);

    // With readings it is archived and the readings stay.
    ASSERT_TRUE(monitor_store::bind_paired_device_to_person("AA:01", alice_));
    const auto device = query_integer(db_, "SELECT id FROM devices");
    // A single reading is enough to switch unbinding from deleting the row to archiving it.
    add_reading(db_, alice_, device, "2024-07-12T14:30:30", 120, 80, 60);
    EXPECT_EQ(*monitor_store::unbind_paired_device("AA:01"),
              "Removed profile assignment from 'BLEsmart_A'. Historical readings were kept.");
    EXPECT_EQ(query_integer(db_, "SELECT COUNT(*) FROM readings"), 1);
    // The archived identifier contains the old row id, which keeps archived rows of the same
    // monitor apart, and the name stays so the readings can still be traced to it.
    EXPECT_EQ(query_integer(db_, "SELECT COUNT(*) FROM devices WHERE device_identifier LIKE '__archived__:" +
                                     std::to_string(device) + ":%' AND device_name = 'BLEsmart_A'"),
              1);
    // Unbinding twice is not an error: the archived row no longer counts as a binding, so the call
    // succeeds with another message.
    EXPECT_EQ(*monitor_store::unbind_paired_device("AA:01"),
              "'BLEsmart_A' is already unassigned. Device is still paired.");

    // The next binding makes a fresh row.
    ASSERT_TRUE(monitor_store::bind_paired_device_to_person("AA:01", alice_));
    // One archived row and one new row: binding again does not revive the archived one.
    EXPECT_EQ(query_integer(db_, "SELECT COUNT(*) FROM devices"), 2);
}

TEST_F(RegistryTest, ResolvesBluetoothIdForPerson) {
    EXPECT_EQ(error_of(monitor_store::resolve_ble_id_for_person(alice_)),
              "No device is bound for Alice. Bind one first in the Devices screen.");
    // With no such person there is no name to show, so the message falls back to the id.
    EXPECT_EQ(error_of(monitor_store::resolve_ble_id_for_person(404)),
              "No device is bound for person_id=404. Bind one first in the Devices screen.");

    // The archived row still carries the monitor's name, so a match on the name alone would
    // wrongly report a binding.
    add_device(db_, alice_, "__archived__:1:1700000000", "BLEsmart_A");
    ASSERT_TRUE(db::manual_source_id(db_, alice_));  // readings entered by hand bind no monitor
    EXPECT_EQ(error_of(monitor_store::resolve_ble_id_for_person(alice_)),
              "No device is bound for Alice. Bind one first in the Devices screen.");

    pair("AA:01", "BLEsmart_A");
    add_device(db_, alice_, "Alice's BLEsmart_A cuff");  // contains the paired identifier
    EXPECT_EQ(*monitor_store::resolve_ble_id_for_person(alice_), "AA:01");

    // Alice's binding is still there, but its pairing is disabled, so the error differs from the
    // "No device is bound" case.
    ASSERT_TRUE(monitor_store::set_paired_device_disabled("AA:01", true));
    EXPECT_EQ(error_of(monitor_store::resolve_ble_id_for_person(alice_)),
              "No active paired Omron device matches Alice's bound device. Pair/re-pair or enable the device in the "
              "Devices screen.");
}

TEST_F(RegistryTest, ResolveBoundDeviceNamesBothIdentifierForms) {
    pair("AA:01", "BLEsmart_A");
    auto record = monitor_store::load_paired_record_by_ble_id("AA:01");
    ASSERT_TRUE(record);
    // The message offers both the identifier and the Bluetooth id, because a binding made with
    // either one is accepted.
    EXPECT_EQ(error_of(monitor_store::resolve_bound_device(*record)),
              "Device 'BLEsmart_A' is paired but not bound in devices table. Bind it with either identifier form: "
              "varnolite devices:bind --person NAME --identifier 'BLEsmart_A' OR varnolite devices:bind --person "
              "NAME --identifier 'AA:01'");
    // Binds with the Bluetooth id, which differs from the record's identifier, and the same record
    // now resolves.
    const auto device = add_device(db_, alice_, "AA:01");
    auto bound = monitor_store::resolve_bound_device(*record);
    ASSERT_TRUE(bound);
    EXPECT_EQ(bound->device_id, device);
    EXPECT_EQ(bound->person_id, alice_);
}

TEST_F(RegistryTest, ListShowsBindingAndDisplayName) {
    // The first two pairings use their identifier as the model too, so the different display names
    // below come from the BLEsmart form, not from the model.
    pair("AA:01", "HEM-7321T", "HEM-7321T");
    pair("AA:02", "BLEsmart_00000002", "BLEsmart_00000002");
    pair("AA:03", "omron DEVICE");
    // Pairings made in quick succession have nearly equal times, so the order would be uncertain.
    // SQLite's substr counts from 1, so "AA:03" yields "3" and the date 2024-01-03.
    exec(db_, "UPDATE omron_paired_devices SET paired_at = '2024-01-0' || substr(ble_id, 5)");
    add_device(db_, alice_, "AA:01", "Kitchen cuff");
    const auto bob = add_person(db_, "Bob");
    add_device(db_, bob, "BLEsmart_00000002", "Bob's cuff");

    auto listed = monitor_store::list_paired_devices();
    ASSERT_TRUE(listed);
    ASSERT_EQ(listed->size(), 3u);
    // Newest pairing first.
    EXPECT_EQ(monitor_store::to_json((*listed)[0]).dump(),
              R"({"device_identifier":"omron DEVICE","model":"HEM-7600T","ble_id":"AA:03",)"
              R"("paired_at":"2024-01-03","last_seen_at":)" +
                  nlohmann::json((*listed)[0].last_seen_at.value()).dump() +
                  R"(,"is_disabled":false,"bound_person_id":null,"bound_person_name":null,"protocol":"omron",)"
                  R"("last_sync_success_at":null,"last_sync_attempt_at":null,"last_error_code":null,)"
                  R"("last_error_message":null})");
    EXPECT_EQ((*listed)[1].device_identifier, "BLEsmart_00000002");  // a BLEsmart name stays
    EXPECT_EQ((*listed)[1].bound_person_name, "Bob");
    EXPECT_EQ((*listed)[2].device_identifier, "Kitchen cuff");  // a placeholder gives way
    EXPECT_EQ((*listed)[2].bound_person_id, alice_);
}

TEST(RegistryWithoutDatabase, ListIsEmptyAndOthersNeedTheFile) {
    // Creates the home but opens no store, so there is no database file.
    testing_db::TempHome home;
    // A missing database simply means nothing is paired, so listing succeeds with no entries,
    // while loading and pairing report the missing file.
    auto listed = monitor_store::list_paired_devices();
    ASSERT_TRUE(listed);
    EXPECT_TRUE(listed->empty());
    EXPECT_EQ(error_of(monitor_store::load_paired_record_by_ble_id("AA")),
              "DB_NOT_FOUND: Run 'varnolite db:init' first");
    EXPECT_EQ(
        error_of(monitor_store::upsert_paired_device("AA", "X", "M", kKey, monitor_store::MonitorProtocol::omron)),
        "DB_NOT_FOUND: Run 'varnolite db:init' first");
    // SQLite creates a missing file on opening by default, so this makes sure that none of the
    // calls above left an empty database behind.
    EXPECT_FALSE(std::filesystem::exists(home.database()));
}

}  // namespace
