/*
 * Covers the way from raw packets to an authenticated session with a simulated monitor. The first
 * tests join packets into a frame and choose write types without a link. The fixture tests then
 * connect, unlock with the stored key and exchange commands, while faults set on a monitor make
 * single steps fail. They compare the error texts, the writes the monitor saw and the log lines,
 * and several check that a failed unlock leaves the monitor disconnected.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ble/sim/gatt_layout.h"
#include "monitor_link/adapter.h"
#include "monitor_link/characteristics.h"
#include "monitor_link/connection.h"
#include "monitor_link/lookup.h"
#include "omron/protocol/frames.h"
#include "omron/protocol/pairing_key.h"
#include "omron/protocol/response_assembly.h"
#include "omron/transport/omron_service.h"
#include "omron/transport/session.h"
#include "omron/transport/transport.h"
#include "support/error_of.h"
#include "support/sim_link_fixture.h"
#include "util/hex.h"

namespace {

using testing_support::error_of;

using namespace std::chrono_literals;
using ble::Bytes;
using testing_link::SimLinkTest;

/// A frame of `length` bytes whose XOR is 00: length byte, filler, checksum.
Bytes frame_of(std::size_t length) {
    // The length must be at least 2, so that length and checksum have a byte each, and at most 255
    // to fit the first byte.
    Bytes frame(length, 0x00);
    frame[0] = static_cast<std::uint8_t>(length);
    // The filler changes from byte to byte, so packets joined in the wrong order would not compare
    // equal.
    for (std::size_t i = 1; i + 1 < length; ++i) frame[i] = static_cast<std::uint8_t>(i * 7);
    frame.back() = omron::protocol::xor_checksum(std::span(frame).first(length - 1));
    return frame;
}

// Cuts out the 16-byte packet that a channel would carry. The last one may be shorter, and index
// must lie within the frame.
Bytes packet(const Bytes& frame, std::size_t index) {
    const std::size_t begin = index * 16;
    return Bytes(frame.begin() + static_cast<std::ptrdiff_t>(begin),
                 frame.begin() + static_cast<std::ptrdiff_t>(std::min(begin + 16, frame.size())));
}

TEST(ResponseAssembly, JoinsInChannelOrderAndCutsToTheDeclaredLength) {
    // A frame of 0x40 bytes fills exactly four packets, one per channel.
    const Bytes full = frame_of(0x40);
    omron::protocol::ResponseAssembly late_channel_1;
    EXPECT_FALSE(late_channel_1.add(0, packet(full, 0)));
    EXPECT_FALSE(late_channel_1.add(2, packet(full, 2)));
    EXPECT_FALSE(late_channel_1.add(3, packet(full, 3)));
    // Channel 1 arrives last and completes the frame. The packets must then be joined by channel
    // number and not by arrival.
    EXPECT_TRUE(late_channel_1.add(1, packet(full, 1)));
    EXPECT_EQ(late_channel_1.frame(), full);

    const Bytes short_frame = frame_of(0x0E);
    omron::protocol::ResponseAssembly single;
    // The first byte declares 14 bytes and all of them are here, so one packet is enough.
    EXPECT_TRUE(single.add(0, short_frame));
    EXPECT_EQ(single.frame(), short_frame);

    // 0x12 declared, two full packets delivered: the padding after byte 18 is dropped.
    Bytes padded = frame_of(0x12);
    padded.resize(32, 0xEE);
    omron::protocol::ResponseAssembly cut;
    EXPECT_FALSE(cut.add(0, packet(padded, 0)));
    EXPECT_TRUE(cut.add(1, packet(padded, 1)));
    EXPECT_EQ(cut.frame(), frame_of(0x12));

    // More than four packets can never arrive.
    omron::protocol::ResponseAssembly too_long;
    Bytes first(16, 0);
    // 0x41 declares 65 bytes, one more than four packets of 16 can hold, so the assembly never
    // reports a complete frame.
    first[0] = 0x41;
    too_long.add(0, first);
    for (std::size_t channel = 1; channel < 4; ++channel) EXPECT_FALSE(too_long.add(channel, Bytes(16, 0)));
}

TEST(WriteTypes, UnlockWriteTypeOrder) {
    using ble::WriteType;
    // In the GATT property bits 0x04 is write without response, 0x08 write and 0x10 notify. With
    // both write bits set, the acknowledged write comes first.
    EXPECT_EQ(omron::unlock_write_types(0x0C), (std::vector{WriteType::with_response, WriteType::without_response}));
    EXPECT_EQ(omron::unlock_write_types(0x18), (std::vector{WriteType::with_response}));
    EXPECT_EQ(omron::unlock_write_types(0x14), (std::vector{WriteType::without_response}));
    // Notify alone offers no write at all, and the list still falls back to a write with response
    // instead of being empty.
    EXPECT_EQ(omron::unlock_write_types(0x10), (std::vector{WriteType::with_response}));
    EXPECT_EQ(monitor_link::seconds_text(12000ms), "12");
    EXPECT_EQ(monitor_link::seconds_text(50ms), "0.05");
}

class TransportTest : public SimLinkTest {
protected:
    // Dereferenced without a check, so kKeyHex has to be a valid key of 32 hex digits.
    omron::protocol::PairingKey key() { return *omron::protocol::parse_hex_key(kKeyHex); }

    std::expected<omron::MonitorSession, std::string> connect(const std::string& ble_id) {
        return omron::connect_and_unlock(*link_, ble_id, key());
    }

    std::vector<ble::sim::ReceivedWrite> unlock_writes(const ble::sim::Monitor& monitor) {
        std::vector<ble::sim::ReceivedWrite> found;
        for (auto& write : monitor.writes())
            if (write.characteristic != ble::sim::gatt::kTx) found.push_back(write);
        return found;
    }
};

TEST_F(TransportTest, AuthenticatesAndNeverLogsTheKey) {
    auto bound = add_bound_monitor("M1", "Ann");
    auto connected = connect("M1");
    ASSERT_TRUE(connected) << connected.error();
    EXPECT_TRUE(bound.monitor->authenticated());
    // Two commands run after the unlock so that their log lines are part of the search for the key
    // below.
    for (const auto& frame : {omron::protocol::kStartTransmission, omron::protocol::kReadSettingsBlock}) {
        auto response = omron::send_command_and_receive(*link_, connected->peripheral(), frame, 1s);
        ASSERT_TRUE(response) << response.error();
    }
    monitor_link::disconnect_and_wait_for_settle(*link_, connected->peripheral(), "test");
    EXPECT_EQ(lines_with("disconnect settled context=test").size(), 1U);

    // The authentication message has 17 bytes, but the log shows the opcode 01 alone. The line
    // break in the pattern proves that nothing follows it.
    EXPECT_EQ(lines_with("authenticate write uuid=b305b680-aee7-11e1-a730-0002a5d5c51b props=WRITE | NOTIFY "
                         "type=with_response payload=01\n")
                  .size(),
              1U);
    EXPECT_EQ(lines_with("connect_and_unlock state=authenticated").size(), 1U);
    const auto pairing_key = key();
    const Bytes key_bytes(pairing_key.begin(), pairing_key.end());
    for (const std::string& line : all_lines()) {
        EXPECT_EQ(line.find(kKeyHex), std::string::npos) << line;
        // Looks for any three neighbouring key bytes, 14 windows in all, so a partly printed key
        // is found too. Shorter runs could match other bytes by chance.
        for (std::size_t i = 0; i + 3 <= key_bytes.size(); ++i) {
            const std::string window = util::bytes_to_hex(std::span(key_bytes).subspan(i, 3));
            EXPECT_EQ(line.find(window), std::string::npos) << line;
        }
    }
}

TEST_F(TransportTest, CommandResponseIsAssembledAndChecked) {
    // The fault applies to one read of address 0x0260, so the same command fails first and
    // succeeds when repeated.
    add_bound_monitor("M1", "Ann", [](ble::sim::MonitorConfig& c) { c.faults.bad_checksum[0x0260] = 1; });
    auto connected = connect("M1");
    ASSERT_TRUE(connected) << connected.error();
    auto& device = connected->peripheral();

    auto start = omron::send_command_and_receive(*link_, device, omron::protocol::kStartTransmission, 1s);
    ASSERT_TRUE(start) << start.error();
    auto corrupt = omron::send_command_and_receive(*link_, device, omron::protocol::kReadSettingsBlock, 1s);
    ASSERT_FALSE(corrupt);
    EXPECT_TRUE(corrupt.error().starts_with("Packet CRC error (XOR=0x")) << corrupt.error();
    // The reported XOR may have any value except 0, since 0 would mean that the frame was good.
    EXPECT_NE(corrupt.error(), "Packet CRC error (XOR=0x00)");

    auto settings = omron::send_command_and_receive(*link_, device, omron::protocol::kReadSettingsBlock, 1s);
    ASSERT_TRUE(settings) << settings.error();
    // The frame is 0x40 bytes long: 0x38 of data and 8 around it.
    EXPECT_EQ(settings->size(), 0x40U);
    auto payload = omron::protocol::extract_payload(*settings);
    ASSERT_TRUE(payload) << payload.error();
    EXPECT_EQ(payload->size(), 0x38U);
    // One write for the start and one for each settings read. The corrupt answer was not retried
    // behind the caller's back.
    EXPECT_EQ(lines_with("command write uuid=db5b55e0-aee7-11e1-965e-0002a5d5c51b").size(), 3U);
}

TEST_F(TransportTest, SilentMonitorTimesOut) {
    add_bound_monitor("M1", "Ann", [](ble::sim::MonitorConfig& c) { c.faults.drop_responses[0x0260] = 1; });
    auto connected = connect("M1");
    ASSERT_TRUE(connected) << connected.error();
    // The timeout is given per call, and the 50 ms appear as 0.05 s in the error.
    auto read =
        omron::send_command_and_receive(*link_, connected->peripheral(), omron::protocol::kReadSettingsBlock, 50ms);
    EXPECT_EQ(error_of(read), "Timeout waiting for device data (0.05s)");
}

TEST_F(TransportTest, RejectedAuthenticationDisconnects) {
    auto bound = add_bound_monitor("M1", "Ann", [](ble::sim::MonitorConfig& c) {
        // The answer has the right first byte, but the second is 0F where 00 is expected, so it
        // ends the wait as a refusal and not as a timeout.
        c.faults.auth_answer = Bytes{0x81, 0x0F};
    });
    auto connected = connect("M1");
    ASSERT_FALSE(connected);
    EXPECT_EQ(connected.error(), "Authentication rejected (response: [81, 0f]). Re-pair the device.");
    EXPECT_FALSE(bound.monitor->connected());
    EXPECT_EQ(lines_with("authenticate response t=").size(), 1U);
    EXPECT_EQ(lines_with("expected_match=false expected=81 00 actual=81 0f").size(), 1U);
}

TEST_F(TransportTest, OneByteAnswerDoesNotEndTheWait) {
    // The wait runs to its end in this test, so it is cut to 100 ms, which the error shows as
    // 0.1s.
    shorten([](monitor_link::Timings& t) { t.unlock_wait = 100ms; });
    auto bound = add_bound_monitor("M1", "Ann", [](ble::sim::MonitorConfig& c) { c.faults.auth_answer = Bytes{0x81}; });
    auto connected = connect("M1");
    ASSERT_FALSE(connected);
    EXPECT_EQ(connected.error(),
              "Authentication failed: Timeout waiting for unlock response (0.1s, "
              "type=with_response). Try re-pairing the device.");
    // The single byte is logged as a notification but never as a response, because it is too short
    // to be judged.
    EXPECT_EQ(lines_with("authenticate notify t=").size(), 1U);
    EXPECT_TRUE(lines_with("authenticate response").empty());
    EXPECT_FALSE(bound.monitor->connected());
}

TEST_F(TransportTest, UnlockCharacteristicChoice) {
    // Missing unlock characteristic with exactly one writable+notifiable stand-in.
    auto fallback = add_bound_monitor("M1", "Ann", [](ble::sim::MonitorConfig& c) {
        c.faults.no_unlock_char = true;
        c.quirks.extra_control_chars = 1;
    });
    auto connected = connect("M1");
    ASSERT_TRUE(connected) << connected.error();
    EXPECT_EQ(lines_with("Fallback unlock control characteristic selected: " + ble::sim::gatt::extra_control_uuid(0) +
                         " (props=WRITE | NOTIFY)")
                  .size(),
              2U);  // once while subscribing, once for the authentication
    monitor_link::disconnect_quietly(*link_, connected->peripheral());

    // Two stand-ins: nothing to choose, every Omron characteristic is listed.
    add_bound_monitor("M2", "Bob", [](ble::sim::MonitorConfig& c) {
        c.faults.no_unlock_char = true;
        // With two candidates the choice would be a guess, so the unlock fails and the error lists
        // what is there.
        c.quirks.extra_control_chars = 2;
    });
    auto ambiguous = connect("M2");
    ASSERT_FALSE(ambiguous);
    EXPECT_TRUE(
        ambiguous.error().starts_with("Unlock control characteristic not found (expected "
                                      "b305b680-aee7-11e1-a730-0002a5d5c51b). Available Omron chars: "))
        << ambiguous.error();
    for (std::string_view uuid : {ble::sim::gatt::kTx, ble::sim::gatt::kRx[0], ble::sim::gatt::kRx[3]})
        EXPECT_NE(ambiguous.error().find(std::string(uuid) + ":"), std::string::npos) << uuid;
    EXPECT_NE(ambiguous.error().find(ble::sim::gatt::extra_control_uuid(1) + ":WRITE | NOTIFY"), std::string::npos);

    // An unlock characteristic that cannot be written is refused before any write.
    auto readonly = add_bound_monitor(
        "M3", "Cy", [](ble::sim::MonitorConfig& c) { c.quirks.unlock_properties = ble::property::notify; });
    auto refused = connect("M3");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(),
              "Unlock characteristic b305b680-aee7-11e1-a730-0002a5d5c51b is not writable "
              "(props=NOTIFY)");
    EXPECT_TRUE(unlock_writes(*readonly.monitor).empty());
    EXPECT_FALSE(readonly.monitor->connected());  // a failed unlock leaves no link up

    // Only write-without-response: the authentication goes without response.
    auto quiet = add_bound_monitor("M4", "Di", [](ble::sim::MonitorConfig& c) {
        c.quirks.unlock_properties = ble::property::write_without_response | ble::property::notify;
    });
    auto unacknowledged = connect("M4");
    ASSERT_TRUE(unacknowledged) << unacknowledged.error();
    const auto writes = unlock_writes(*quiet.monitor);
    // Exactly one write, so no acknowledged attempt was made before it.
    ASSERT_EQ(writes.size(), 1U);
    EXPECT_EQ(writes[0].type, ble::WriteType::without_response);
}

TEST_F(TransportTest, ConnectionFailuresKeepTheirTexts) {
    // The connection attempt runs until this limit, which the error and the log line both give as
    // 0.5.
    shorten([](monitor_link::Timings& t) { t.connect = 500ms; });
    add_bound_monitor("M1", "Ann", [](ble::sim::MonitorConfig& c) { c.faults.connect_timeout = true; });
    auto timed_out = connect("M1");
    ASSERT_FALSE(timed_out);
    EXPECT_EQ(timed_out.error(), "CONNECT_TIMEOUT: timed out after 0.5s while connecting. Ensure the device is awake.");
    EXPECT_EQ(lines_with("connect timeout context=connecting timeout_secs=0.5").size(), 1U);

    // This monitor does accept the connection. The missing service is noticed afterwards, so the
    // link has to be taken down again.
    auto wrong = add_bound_monitor("M2", "Bob", [](ble::sim::MonitorConfig& c) { c.faults.no_vendor_service = true; });
    auto rejected = connect("M2");
    ASSERT_FALSE(rejected);
    EXPECT_EQ(rejected.error(), "Device does not expose the Omron BLE service. Wrong device?");
    EXPECT_FALSE(wrong.monitor->connected());
}

}  // namespace
