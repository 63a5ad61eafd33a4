/*
 * Drives a simulated blood pressure monitor through a BLE client and checks its answers byte by
 * byte: unlock messages, memory reads, the clock write and injected faults. A test passes a config
 * to start(), takes a client from connect() or session(), sends frames with unlock() or
 * exchange(), and looks at the resulting device through monitor->state(). Memory commands go
 * unanswered until the link has authenticated and a start frame has opened a transmission;
 * session() returns a client that is already past both steps. Expected silence is checked with a
 * 50 ms wait, since the default would cost five seconds.
 */
#include <chrono>

#include <gtest/gtest.h>

#include "ble/sim/record_slot.h"
#include "sim_fixture.h"
#include "support/error_of.h"

namespace ble::testing {

using testing_support::error_of;
namespace {

using std::chrono::milliseconds;

// Fills slots at both ends of user 1's area and the first slot of user 2's, so a read that stops
// short or mixes up the areas shows. The user 2 reading sits at the edges of the byte fields:
// systolic is stored less 25, so 25 becomes 00, and diastolic 255 becomes ff.
sim::MonitorConfig with_readings() {
    auto config = monitor_config();
    config.user1[0] = *sim::encode_slot({"2024-07-12T14:30:30", 128, 82, 64});
    config.user1[99] = *sim::encode_slot({"2024-07-13T07:05:00", 151, 95, 71});
    config.user2[0] = *sim::encode_slot({"2025-01-01T00:00:59", 25, 255, 0});
    return config;
}

TEST(RecordSlot, EncodesTheDocumentedLayout) {
    // Traced by byte: 55 is diastolic 85, 6e is 110 = 135 - 25, 18 is 24 = 2024 - 2000 and 46 is
    // pulse 70. The next two bytes pack the date and hour, 7 << 10 | 12 << 5 | 14 = 1d8e, and the
    // two after that the time, 30 << 6 | 30 = 079e.
    const auto slot = sim::encode_slot({"2024-07-12T14:30:30", 135, 85, 70});
    ASSERT_TRUE(slot);
    EXPECT_EQ(Bytes(slot->begin(), slot->end()), from_hex("556e18461d8e079e000000000000"));
    EXPECT_EQ(sim::decode_slot(*slot)->taken_at, "2024-07-12T14:30:30");
    EXPECT_FALSE(sim::decode_slot(sim::kEmptySlot));
}

class FirmwareTest : public SimTest {};

TEST_F(FirmwareTest, FullReadOfBothUserAreasReassemblesAndChecksums) {
    start(with_readings());
    auto client = session();

    // A response is six header bytes, the data and two trailing bytes, so 56 data bytes (0x38)
    // make a frame of 64. Byte 5 holds the data length and the data starts at index 6, hence the
    // offsets written as 6 + n.
    const auto settings = client.exchange(read_frame(0x0260, 0x38));
    ASSERT_TRUE(settings);
    ASSERT_EQ(settings->size(), 64u);
    EXPECT_EQ(xor_of(*settings), 0);
    EXPECT_EQ(settings->at(5), 0x38);
    EXPECT_EQ(settings->at(6 + 4), 2);  // unread count of user 1
    EXPECT_EQ(settings->at(6 + 6), 1);  // unread count of user 2

    const auto expected = monitor->state();
    // One area is 100 slots of 14 bytes, 1400 in total, read in 25 blocks of 56 bytes, or four
    // whole slots each. User 2's area follows directly on user 1's: 0x02AC + 1400 = 0x0824.
    for (auto [base, area] : {std::pair{0x02AC, &expected.user1}, std::pair{0x0824, &expected.user2}}) {
        Bytes memory;
        for (int offset = 0; offset < 1400; offset += 56) {
            const auto address = static_cast<std::uint16_t>(base + offset);
            const auto frame = client.exchange(read_frame(address, 56));
            ASSERT_TRUE(frame) << address;
            ASSERT_EQ(frame->size(), 64u);
            ASSERT_EQ(xor_of(*frame), 0) << address;
            EXPECT_EQ(frame->at(3) << 8 | frame->at(4), address);
            memory.insert(memory.end(), frame->begin() + 6, frame->begin() + 6 + 56);
        }
        for (std::size_t slot = 0; slot < 100; ++slot) {
            EXPECT_TRUE(std::equal((*area)[slot].begin(), (*area)[slot].end(), memory.begin() + slot * 14)) << slot;
        }
    }
    EXPECT_EQ(client.exchange(kEndTx)->at(1), 0x8F);
}

TEST_F(FirmwareTest, ShortResponseNeedsOnlyChannelZero) {
    start(with_readings());
    auto client = session();
    auto stream = client.peripheral().notifications();
    const auto frame = client.exchange(read_frame(0x02AC, 0x0E));
    ASSERT_TRUE(frame);
    // 14 data bytes plus 8 of framing make 22 (0x16), which reach the stream as one notification
    // on each of the two channels listed below.
    EXPECT_EQ(frame->size(), 0x16u);
    std::vector<std::string> channels;
    while (auto n = stream->next_until(Clock::now() + milliseconds(50))) channels.push_back(n->uuid);
    EXPECT_EQ(channels, (std::vector<std::string>{"49123040-aee8-11e1-a74d-0002a5d5c51b",
                                                  "4d0bf320-aee8-11e1-a0d9-0002a5d5c51b"}));
}

struct UnlockCase {
    const char* what;
    bool pairing_mode;
    bool has_key;
    Bytes message;
    Bytes answer;
};

// An answer starts with the request byte plus 0x80, then 00 for success or 0F for refusal. Pairing
// mode decides entering pairing and programming a key, the held key decides authentication, and a
// message too short to carry a key is refused rather than ignored.
TEST_F(FirmwareTest, UnlockAnswersFollowKeyAndPairingMode) {
    const Bytes other = from_hex("ffeeddccbbaa99887766554433221100");
    const std::vector<UnlockCase> cases = {
        {"enter pairing in pairing mode", true, true, with_key(0x02, Bytes(16, 0)), unlock_answer(0x82, 0x00)},
        {"enter pairing outside it", false, true, with_key(0x02, Bytes(16, 0)), unlock_answer(0x82, 0x0F)},
        {"program key in pairing mode", true, false, with_key(0x00, other), unlock_answer(0x80, 0x00)},
        {"program key outside it", false, true, with_key(0x00, other), unlock_answer(0x80, 0x0F)},
        {"authenticate with the held key", false, true, with_key(0x01, kKey), unlock_answer(0x81, 0x00)},
        {"authenticate with another key", false, true, with_key(0x01, other), unlock_answer(0x81, 0x0F)},
        {"authenticate without a key", true, false, with_key(0x01, kKey), unlock_answer(0x81, 0x0F)},
        {"authenticate with a short message", false, true, Bytes{0x01, 0x00}, unlock_answer(0x81, 0x0F)},
    };
    for (const auto& c : cases) {
        auto config = monitor_config();
        config.pairing_mode = c.pairing_mode;
        if (!c.has_key) config.key.reset();
        start(config);
        auto client = connect();
        // value_or turns a wait without an answer into empty bytes, so such a case fails with its
        // description and the loop goes on.
        EXPECT_EQ(client.unlock(c.message).value_or(Bytes{}), c.answer) << c.what;
    }
}

TEST_F(FirmwareTest, ProgrammedKeyIsHeldAndAuthenticates) {
    auto config = monitor_config();
    config.pairing_mode = true;
    config.key.reset();
    start(config);
    auto client = connect();
    const Bytes fresh = from_hex("0f0e0d0c0b0a09080706050403020100");
    ASSERT_EQ(client.unlock(with_key(0x00, fresh)).value(), unlock_answer(0x80, 0x00));
    const auto held = monitor->state().key;
    ASSERT_TRUE(held);
    EXPECT_EQ(Bytes(held->begin(), held->end()), fresh);
    // The wrong key goes first: a refused attempt must not keep the right key from working on the
    // same link.
    EXPECT_FALSE(client.authenticate(kKey));
    EXPECT_TRUE(client.authenticate(fresh));
}

TEST_F(FirmwareTest, CommandsNeedAuthenticationAndAnOpenTransmission) {
    start();
    auto client = connect();
    EXPECT_EQ(error_of(client.exchange(kStartTx, milliseconds(50))), WaitEnd::timed_out);
    ASSERT_TRUE(client.authenticate(kKey));
    EXPECT_EQ(error_of(client.exchange(read_frame(0x0260, 0x38), milliseconds(50))), WaitEnd::timed_out);
    const auto started = client.exchange(kStartTx);
    ASSERT_TRUE(started);
    EXPECT_EQ(*started, from_hex("188000000010"
                                 "00000000000000000000000000000000"
                                 "0088"));
    EXPECT_TRUE(client.exchange(read_frame(0x0260, 0x38)));
    // A dropped link forgets the authentication.
    ASSERT_TRUE(client.peripheral().disconnect(Clock::now()));
    auto again = connect();
    EXPECT_EQ(error_of(again.exchange(kStartTx, milliseconds(50))), WaitEnd::timed_out);
}

TEST_F(FirmwareTest, ClockWriteIsReadBack) {
    start();
    auto client = session();
    const Bytes block = from_hex("5a010c18171f3a3b0000");
    // The clock is written at 0x029A but read at 0x0274, so the write has to show up at another
    // address than its own.
    const auto ack = client.exchange(command(0x01C0, 0x029A, 10, block));
    ASSERT_TRUE(ack);
    EXPECT_EQ(xor_of(*ack), 0);
    EXPECT_EQ(Bytes(ack->begin() + 1, ack->begin() + 5), from_hex("81c0029a"));
    EXPECT_EQ(Bytes(ack->begin() + 6, ack->begin() + 16), block) << "the acknowledgement echoes the data";

    const auto read = client.exchange(read_frame(0x0274, 0x0A));
    ASSERT_TRUE(read);
    EXPECT_EQ(Bytes(read->begin() + 6, read->begin() + 16), block);
    const auto clock = monitor->state().clock;
    EXPECT_EQ(Bytes(clock.begin(), clock.end()), block);
    // The settings block read at its own base shows the same bytes at offset 20.
    const auto settings = client.exchange(read_frame(0x0260, 0x38));
    EXPECT_EQ(Bytes(settings->begin() + 6 + 20, settings->begin() + 6 + 30), block);
}

TEST_F(FirmwareTest, WriteOutsideTheSettingsAreaIsRefusedAndChangesNothing) {
    start(with_readings());
    auto client = session();
    const auto before = monitor->state().user2;
    // 0x0824 is the first slot of user 2, whose reading starts ff 00 19 00, so four zero bytes
    // would change it if the write went through.
    const auto ack = client.exchange(command(0x01C0, 0x0824, 4, Bytes(4, 0)));
    ASSERT_TRUE(ack);
    EXPECT_NE(Bytes(ack->begin() + 1, ack->begin() + 3), from_hex("81c0"));
    EXPECT_EQ(monitor->state().user2, before);
}

TEST_F(FirmwareTest, FaultsDoWhatTheySay) {
    auto config = monitor_config();
    // The per-address faults and reject_start_tx are counters: {0x02E4, 2} silences two reads of
    // that address, and the third is answered. The time_write_ack bytes replace the body of the
    // acknowledgement, to which the monitor adds length and checksum.
    config.faults.drop_responses = {{0x02E4, 2}};
    config.faults.bad_checksum = {{0x0260, 1}};
    config.faults.truncated_block = {{0x02AC, 1}};
    config.faults.reject_start_tx = 1;
    config.faults.time_write_ack = from_hex("81c0029b0000");
    start(config);
    auto client = connect();
    ASSERT_TRUE(client.authenticate(kKey));

    EXPECT_EQ(client.exchange(kStartTx)->at(2), 0x01) << "first start rejected";
    EXPECT_EQ(client.exchange(kStartTx)->at(2), 0x00) << "then accepted";

    EXPECT_NE(xor_of(client.exchange(read_frame(0x0260, 0x38)).value()), 0);
    EXPECT_EQ(xor_of(client.exchange(read_frame(0x0260, 0x38)).value()), 0);

    EXPECT_EQ(error_of(client.exchange(read_frame(0x02E4, 0x38), milliseconds(50))), WaitEnd::timed_out);
    EXPECT_EQ(error_of(client.exchange(read_frame(0x02E4, 0x38), milliseconds(50))), WaitEnd::timed_out);
    EXPECT_TRUE(client.exchange(read_frame(0x02E4, 0x38)));

    // The cut frame keeps a valid checksum, so only comparing its size with the promised length
    // reveals the loss.
    const auto cut = client.exchange(read_frame(0x02AC, 0x38));
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->at(5), 0x38) << "the length byte still promises the whole block";
    EXPECT_LT(cut->size(), 0x38u + 6);
    EXPECT_EQ(xor_of(*cut), 0);
    EXPECT_EQ(client.exchange(read_frame(0x02AC, 0x38))->size(), 64u);

    // The six given bytes are framed with 08 (6 + 2) in front and 08 ^ 81 ^ c0 ^ 02 ^ 9b = d0 at
    // the end. The fault alters just the answer: the clock below holds the written data.
    const auto ack = client.exchange(command(0x01C0, 0x029A, 10, Bytes(10, 1)));
    EXPECT_EQ(*ack, from_hex("0881c0029b0000"
                             "d0"));
    EXPECT_EQ(monitor->state().clock, (sim::ClockBlock{1, 1, 1, 1, 1, 1, 1, 1, 1, 1}));
    EXPECT_TRUE(monitor->state().faults.drop_responses.empty()) << "counters are used up";
}

TEST_F(FirmwareTest, UnlockFaults) {
    auto config = monitor_config();
    config.pairing_mode = true;
    // Pairing mode and the held key would make these three requests succeed, so the answers seen
    // can only come from the faults. They are sent as given, down to the single byte 81.
    config.faults.enter_pairing_answer = from_hex("820f");
    config.faults.program_key_answer = from_hex("8001");
    config.faults.auth_answer = from_hex("81");
    start(config);
    auto client = connect();
    EXPECT_EQ(client.unlock(with_key(0x02, Bytes(16, 0))).value(), from_hex("820f"));
    EXPECT_EQ(client.unlock(with_key(0x00, kKey)).value(), from_hex("8001"));
    EXPECT_EQ(client.unlock(with_key(0x01, kKey)).value(), from_hex("81"));

    monitor->update([](sim::MonitorConfig& c) { c.faults.silent_unlock = true; });
    EXPECT_EQ(error_of(client.unlock(with_key(0x01, kKey), milliseconds(50))), WaitEnd::timed_out);
}

TEST_F(FirmwareTest, LatencyDelaysAnswersWithoutBlockingTheStream) {
    auto config = monitor_config();
    config.latency_ms = 40;
    start(config);
    auto client = connect();
    // Timed from before the write: the write's round trip and the answer each take the latency.
    const auto written = Clock::now();
    const auto answer = client.unlock(with_key(0x01, kKey));
    ASSERT_TRUE(answer);
    // Two legs of 40 ms each give the lower bound of 80 ms; no upper bound is set, as a loaded
    // machine may take longer.
    EXPECT_GE(Clock::now() - written, milliseconds(80));
    EXPECT_TRUE(client.authenticate(kKey));
}

TEST_F(FirmwareTest, DelayedAnswerComesLateButComes) {
    auto config = monitor_config();
    config.faults.answer_delay_ms = 60;
    start(config);
    auto client = connect();
    const auto written = Clock::now();
    EXPECT_TRUE(client.authenticate(kKey));
    EXPECT_GE(Clock::now() - written, milliseconds(60));
}

}  // namespace
}  // namespace ble::testing
