/*
 * Runs monitors::pair_device against simulated monitors and checks what the user is told, what the
 * monitor received and what is stored. Pairing first asks the monitor to enter pairing mode, with
 * repeated attempts, then programs the key, and a row is written once the key is accepted. The
 * failure tests stop this sequence at different points and check that no row appears and, in most
 * of them, that the link is down again. Write counts and log lines show how many attempts were
 * made.
 */
#include <gtest/gtest.h>

#include "ble/sim/gatt_layout.h"
#include "db/statement.h"
#include "monitor_link/connection.h"
#include "monitors/pairing.h"
#include "support/error_of.h"
#include "support/sim_link_fixture.h"

namespace {

using testing_support::error_of;

using testing_link::SimLinkTest;

// The tests compare with the full wording, once as the start of an error and once as its end, so a
// change to the hint has to be made here too.
constexpr const char* kHint =
    "For BP786N / BLEsmart: press and hold the Bluetooth/transfer button for about 3-5 seconds until '-P-' "
    "flashes, then retry within 2 minutes. Confirm it is broadcasting pairing mode by scanning and seeing a "
    "BLEsmart_* device while '-P-' is flashing.";
// A key with upper-case digits, to see it stored in lower case.
constexpr const char* kCustomKey = "A0B1C2D3E4F5061728394A5B6C7D8E9F";

class PairingTest : public SimLinkTest {
protected:
    // Passing std::nullopt as the key selects the built-in key, which is the last argument of
    // pair_device. Without that argument the custom key is used.
    std::expected<monitor_store::PairResult, std::string> pair(const std::string& ble_id, const std::string& identifier,
                                                               std::optional<std::string> key = kCustomKey) {
        return monitors::pair_device(*link_, {ble_id, identifier, "HEM-7600T", std::move(key)},
                                     "0f1e2d3c4b5a69788796a5b4c3d2e1f0");
    }
    // The first byte of an unlock message is its opcode: 0x02 asks for pairing mode and 0x00
    // programs the key. Empty writes are skipped before that byte is read.
    std::size_t unlock_writes(const ble::sim::Monitor& monitor, std::uint8_t opcode) {
        std::size_t n = 0;
        for (const auto& write : monitor.writes())
            if (write.characteristic == ble::sim::gatt::kUnlock && !write.value.empty() && write.value[0] == opcode)
                ++n;
        return n;
    }
    std::int64_t rows() { return count("SELECT COUNT(*) FROM omron_paired_devices"); }
};

TEST_F(PairingTest, MonitorInPairingModeIsPairedAndStored) {
    auto monitor = add_monitor("AA:01", [](auto& c) { c.pairing_mode = true; });
    auto paired = pair("AA:01", "BLEsmart_0000ABCD");
    ASSERT_TRUE(paired) << paired.error();
    // The exact text shows that the reply has these four fields and does not carry the key.
    EXPECT_EQ(monitor_store::to_json(*paired).dump(),
              R"({"success":true,"device_identifier":"BLEsmart_0000ABCD","ble_id":"AA:01",)"
              R"("message":"Pairing successful. Key saved."})");

    auto connection = database();
    // The last two columns are comparisons that read as 1 when true: a last-seen time is set, and
    // it equals the pairing time.
    auto row = db::Statement::prepare(connection,
                                      "SELECT pairing_key, model, is_disabled, last_seen_at IS NOT NULL, "
                                      "paired_at = last_seen_at FROM omron_paired_devices WHERE ble_id = 'AA:01'",
                                      "row");
    ASSERT_TRUE(row && *row->step("row"));
    EXPECT_EQ(row->text(0), "a0b1c2d3e4f5061728394a5b6c7d8e9f");
    EXPECT_EQ(row->text(1), "HEM-7600T");
    EXPECT_EQ(row->integer(2), 0);
    EXPECT_EQ(row->integer(3), 1);
    EXPECT_EQ(row->integer(4), 1);

    // The monitor holds the key, the link is down, and no diagnostic line shows the key.
    const auto state = monitor->state();
    ASSERT_TRUE(state.key);
    EXPECT_EQ((*state.key)[0], 0xA0);
    EXPECT_FALSE(monitor->connected());
    // The key is searched for both as plain hex and as spaced bytes, by its first four bytes.
    for (const std::string& line : all_lines()) {
        EXPECT_EQ(line.find("a0b1c2d3"), std::string::npos) << line;
        EXPECT_EQ(line.find("a0 b1 c2 d3"), std::string::npos) << line;
    }
    // The success line proves that the pairing was logged, so the search above did not pass over
    // an empty log.
    EXPECT_FALSE(lines_with("pair state=success").empty());
}

TEST_F(PairingTest, BuiltInKeyIsUsedWithoutKeyHex) {
    add_monitor("AA:01", [](auto& c) { c.pairing_mode = true; });
    ASSERT_TRUE(pair("AA:01", "BLEsmart_0000ABCD", std::nullopt));
    EXPECT_EQ(count("SELECT COUNT(*) FROM omron_paired_devices WHERE pairing_key = "
                    "'0f1e2d3c4b5a69788796a5b4c3d2e1f0'"),
              1);
}

TEST_F(PairingTest, NotInPairingModeFailsAfterTenAttemptsWithLastResult) {
    auto monitor = add_monitor("AA:01");  // not in pairing mode: answers 82 0f
    auto paired = pair("AA:01", "BLEsmart_0000ABCD");
    ASSERT_FALSE(paired);
    EXPECT_EQ(paired.error(),
              "Device returned 0x82 0x0f, which means it is not in pairing/programming mode. If a macOS Bluetooth "
              "popup appeared, click Continue first, then retry. Otherwise press and hold the Bluetooth/transfer "
              "button until '-P-' flashes, then retry within 2 minutes. Last result: type=with_response, response "
              "bytes: 82 0f 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00");
    EXPECT_EQ(unlock_writes(*monitor, 0x02), 10u);  // the unlock char only writes with response
    // The key must not be sent to a monitor that never entered pairing mode.
    EXPECT_EQ(unlock_writes(*monitor, 0x00), 0u);
    EXPECT_EQ(lines_with("pair state=enter_pairing_not_in_mode attempt=").size(), 10u);
    EXPECT_EQ(rows(), 0);
    EXPECT_FALSE(monitor->connected());
}

TEST_F(PairingTest, EveryWriteTypeIsTriedAndSilenceGivesTheHint) {
    auto timings = testing_link::fast_timings();
    timings.unlock_wait = std::chrono::milliseconds(20);  // twenty answers that never come
    // Timings are handed over when a link is created, so the shorter wait needs a new link. The
    // monitors belong to world_ and do not depend on the old one.
    link_ = std::make_unique<monitor_link::Link>(world_, timings, false);
    auto monitor = add_monitor("AA:01", [](auto& c) {
        c.faults.silent_unlock = true;
        // With both write properties offered, each of the ten attempts tries both write types,
        // which makes the 20 writes counted below.
        c.quirks.unlock_properties =
            ble::property::write | ble::property::write_without_response | ble::property::notify;
    });
    auto paired = pair("AA:01", "BLEsmart_0000ABCD");
    ASSERT_FALSE(paired);
    // The last result names the write type tried last, and the seconds are taken from the link's
    // own timings so that the text follows the wait set above.
    EXPECT_EQ(paired.error(),
              std::string(kHint) + " Last result: type=without_response, " + "Timeout waiting for unlock response (" +
                  monitor_link::seconds_text(link_->timings().unlock_wait) + "s, type=without_response)");
    EXPECT_EQ(unlock_writes(*monitor, 0x02), 20u);
    EXPECT_EQ(rows(), 0);
}

TEST_F(PairingTest, DeadAdapterIsReplacedOnceThenTheHintIsGiven) {
    add_monitor("AA:01", [](auto& c) { c.pairing_mode = true; });
    // One dead adapter is survivable: the link sets up a new one, logs that once and the pairing
    // goes through.
    world_->make_dead_adapters(1);
    ASSERT_TRUE(pair("AA:01", "BLEsmart_0000ABCD"));
    EXPECT_EQ(lines_with("reconnect_reinit cause=event_receiver_died state=adapter_ready").size(), 1u);

    // A second death in the same call is not retried again.
    link_ = std::make_unique<monitor_link::Link>(world_, testing_link::fast_timings(), false);
    // Now the replacement dies too. The call must give up with the cause first and the hint at the
    // end.
    world_->make_dead_adapters(2);
    auto failed = pair("AA:01", "BLEsmart_0000ABCD");
    ASSERT_FALSE(failed);
    EXPECT_TRUE(
        failed.error().starts_with("Device 'AA:01' preconnect event stream closed unexpectedly (reason="
                                   "event_receiver_died"))
        << failed.error();
    EXPECT_TRUE(failed.error().ends_with(std::string(". ") + kHint)) << failed.error();
}

TEST_F(PairingTest, RejectedKeyStoresNothing) {
    add_monitor("AA:01", [](auto& c) {
        c.pairing_mode = true;
        // The monitor enters pairing mode normally and refuses in the next step, when the key is
        // programmed.
        c.faults.program_key_answer = ble::Bytes{0x80, 0x01};
    });
    auto paired = pair("AA:01", "BLEsmart_0000ABCD");
    ASSERT_FALSE(paired);
    EXPECT_EQ(paired.error(), "Device rejected pairing key (response: [80, 01]). Try again.");
    EXPECT_EQ(rows(), 0);
}

TEST_F(PairingTest, RepairingReplacesOrReenablesTheRow) {
    add_monitor("AA:01", [](auto& c) { c.pairing_mode = true; });
    ASSERT_TRUE(pair("AA:01", "BLEsmart_0000ABCD"));
    // The same monitor comes back under another BLE id. Its row is matched by the device
    // identifier and updated, so there is still one row.
    world_->reappear_as("AA:01", "AA:02");
    ASSERT_TRUE(pair("AA:02", "BLEsmart_0000ABCD"));
    EXPECT_EQ(rows(), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM omron_paired_devices WHERE ble_id = 'AA:02'"), 1);

    // The stored key is overwritten and the row disabled, so the next pairing has to repair both.
    // The final count finds the row only if it did.
    ASSERT_TRUE(monitor_store::upsert_paired_device("AA:02", "BLEsmart_0000ABCD", "HEM-7600T", "00",
                                                    monitor_store::MonitorProtocol::omron));
    auto connection = database();
    testing_db::exec(connection, "UPDATE omron_paired_devices SET is_disabled = 1");
    ASSERT_TRUE(pair("AA:02", "BLEsmart_0000ABCD"));
    EXPECT_EQ(count("SELECT COUNT(*) FROM omron_paired_devices WHERE is_disabled = 0 AND pairing_key = "
                    "'a0b1c2d3e4f5061728394a5b6c7d8e9f'"),
              1);
}

TEST_F(PairingTest, BadKeyOrWrongDeviceFailsClearly) {
    auto monitor = add_monitor("AA:01", [](auto& c) { c.pairing_mode = true; });
    // Thirty hex digits make 15 bytes. The key is refused before anything is written to the
    // monitor.
    auto bad = pair("AA:01", "BLEsmart_0000ABCD", std::string(30, 'a'));
    EXPECT_EQ(error_of(bad), "Key must be 16 bytes (32 hex chars), got 15");
    EXPECT_TRUE(monitor->writes().empty());
    EXPECT_FALSE(monitor->connected());

    add_monitor("AA:02", [](auto& c) {
        c.pairing_mode = true;
        c.faults.no_vendor_service = true;
    });
    auto wrong = pair("AA:02", "BLEsmart_0000ABCD");
    EXPECT_EQ(error_of(wrong), "Device does not expose the Omron BLE service. Wrong device?");
    EXPECT_FALSE(world_->monitor("AA:02")->connected());

    // A failure after connecting leaves the monitor free to advertise again.
    auto lockless = add_monitor("AA:03", [](auto& c) {
        c.pairing_mode = true;
        c.faults.no_unlock_char = true;
    });
    auto no_unlock = pair("AA:03", "BLEsmart_0000ABCD");
    // Only the start is compared, because the message goes on with a list of the characteristics
    // that were found.
    EXPECT_TRUE(no_unlock.error().starts_with("Unlock control characteristic not found")) << no_unlock.error();
    EXPECT_FALSE(lockless->connected());
    // None of the three failures above may leave a row behind.
    EXPECT_EQ(rows(), 0);
}

}  // namespace
