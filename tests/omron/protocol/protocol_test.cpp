/*
 * Checks the byte-level rules of the Omron protocol without any link: building and unpacking
 * frames, decoding stored readings, the clock block, keys, unlock messages and advertised names.
 * The functions take bytes or text and return a value or an error, so the tests are tables of
 * inputs with the exact result expected. The cases sit mostly at the edges, such as the largest
 * frame, the first invalid field value or a date the calendar does not have.
 */
#include <expected>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "omron/protocol/advertised_name.h"
#include "omron/protocol/clock_block.h"
#include "omron/protocol/frames.h"
#include "omron/protocol/pairing_key.h"
#include "omron/protocol/record.h"
#include "omron/protocol/unlock_messages.h"
#include "support/error_of.h"
#include "util/hex.h"

namespace {

using testing_support::error_of;

using omron::protocol::Bytes;
namespace p = omron::protocol;

// Builds a 14-byte slot with fixed pressures and pulse and a free date. Byte 2 is the year from
// 2000, bytes 4 and 5 pack month, day and hour, bytes 6 and 7 minute and second. For 1D 8E, the
// bits 0111 give month 7, 01100 day 12 and 01110 hour 14. For 07 9E, 011110 twice gives minute 30
// and second 30.
Bytes slot_with(std::uint8_t b2, std::uint8_t b4, std::uint8_t b5, std::uint8_t b6, std::uint8_t b7) {
    return {80, 95, b2, 70, b4, b5, b6, b7, 0, 0, 0, 0, 0, 0};
}

TEST(Frames, FixedFramesAreWellFormed) {
    for (const auto& frame : {p::kStartTransmission, p::kEndTransmission, p::kReadSettingsBlock, p::kReadClockBlock}) {
        // The first byte counts the whole frame, and the checksum byte at the end brings the XOR
        // of all bytes to 0.
        EXPECT_EQ(frame[0], frame.size());
        EXPECT_EQ(p::xor_checksum(frame), 0);
    }
    EXPECT_EQ(p::build_read_cmd(0x0260, 0x38), Bytes(p::kReadSettingsBlock.begin(), p::kReadSettingsBlock.end()));
    EXPECT_EQ(p::build_read_cmd(0x0274, 0x0A), Bytes(p::kReadClockBlock.begin(), p::kReadClockBlock.end()));
    const Bytes block = p::build_read_cmd(0x02AC, 0x38);
    // The checksum covers address and size, and the other bytes of the frame fold to 0x09. The
    // result here is 0x9F.
    EXPECT_EQ(block.back(), 0x09 ^ 0x02 ^ 0xAC ^ 0x38);
}

TEST(Frames, BuildWriteCmd) {
    auto ten = p::build_write_cmd(0x029A, Bytes(10, 0x11));
    ASSERT_TRUE(ten);
    // Six header bytes, 10 of data, a zero and the checksum make 18, which is the 0x12 in the
    // first byte.
    EXPECT_EQ(ten->size(), 18U);
    EXPECT_EQ(Bytes(ten->begin(), ten->begin() + 6), (Bytes{0x12, 0x01, 0xC0, 0x02, 0x9A, 0x0A}));
    EXPECT_EQ((*ten)[16], 0x00);
    EXPECT_EQ(p::xor_checksum(*ten), 0);

    auto empty = p::build_write_cmd(0x1234, {});
    ASSERT_TRUE(empty);
    // With no data the frame is 8 bytes long. The seven shown here XOR to 0xEF, which becomes the
    // last byte.
    const Bytes head{0x08, 0x01, 0xC0, 0x12, 0x34, 0x00, 0x00};
    Bytes expected = head;
    expected.push_back(p::xor_checksum(head));
    EXPECT_EQ(*empty, expected);

    // The length byte holds at most 255 and the frame adds 8 bytes to the data, so 247 is the
    // largest payload.
    auto largest = p::build_write_cmd(0, Bytes(247, 0xAB));
    ASSERT_TRUE(largest);
    EXPECT_EQ(largest->size(), 255U);
    EXPECT_EQ(largest->front(), 0xFF);

    EXPECT_EQ(error_of(p::build_write_cmd(0, Bytes(248, 0))), "Write packet too large: 256");
    EXPECT_EQ(error_of(p::build_write_cmd(0, Bytes(255, 0))), "Write packet too large: 263");
    // A payload of 256 does not even fit the one-byte data count and gets its own message, while
    // 248 and 255 fail on the size of the whole frame.
    EXPECT_EQ(error_of(p::build_write_cmd(0, Bytes(256, 0))), "Write payload too large: 256");
}

TEST(Frames, ExtractPayload) {
    struct Case {
        Bytes frame;
        std::expected<Bytes, std::string> expected;
    };
    Bytes twenty(20, 0);
    // Byte 5 declares 56 data bytes, but only 14 follow the six-byte header.
    twenty[5] = 0x38;
    // Two data bytes are declared, so the two after them are cut off. The XOR of this frame is not
    // 0, which shows that extract_payload leaves the checksum to others.
    Bytes with_trailer{0x0A, 0x81, 0x00, 0x02, 0x60, 0x02, 0xAA, 0xBB, 0x00, 0xCC};
    const std::vector<Case> cases = {
        {{}, std::unexpected("Packet too short")},
        {Bytes(6, 0), std::unexpected("Packet too short")},
        {Bytes(7, 0), Bytes{}},
        {twenty, std::unexpected("Packet truncated: expected 56 data bytes, got 14")},
        {with_trailer, Bytes{0xAA, 0xBB}},
    };
    for (const Case& c : cases) EXPECT_EQ(p::extract_payload(c.frame), c.expected) << c.frame.size();
}

TEST(Record, DecodesFieldsAndRejectsInvalidSlots) {
    auto reading = p::parse_record(Bytes{80, 95, 0x18, 70, 0x1D, 0x8E, 0x07, 0x9E, 1, 2, 3, 4, 5, 6});
    ASSERT_TRUE(reading);
    // Systolic is stored less 25, so 95 becomes 120. Diastolic 80 and pulse 70 are stored as they
    // are, and the last six bytes do not affect the result.
    EXPECT_EQ(*reading, (monitor_store::BpRecord{"2024-07-12T14:30:30", 120, 80, 70}));

    EXPECT_FALSE(p::parse_record(Bytes(14, 0xFF)));
    // Only the whole slot being FF means empty: FF pressures with a valid date decode.
    Bytes ff_pressures{0xFF, 0xFF, 0x18, 0xFF, 0x1D, 0x8E, 0x07, 0x9E, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    auto high = p::parse_record(ff_pressures);
    ASSERT_TRUE(high);
    EXPECT_EQ(high->diastolic, 255);
    EXPECT_EQ(high->systolic, 280);
    EXPECT_EQ(high->pulse, 255);

    // Month 7, day 12, hour 14 as above; vary one field at a time.
    using monitor_store::NoReading;
    struct Case {
        Bytes slot;
        std::expected<std::string, NoReading> taken_at;
    };
    // A field outside its own range makes the slot unusable. Fields that are valid one by one but
    // form no real day, such as 31 June, give impossible_date.
    const auto unusable = std::unexpected(NoReading::unusable);
    const auto impossible = std::unexpected(NoReading::impossible_date);
    const std::vector<Case> cases = {
        {slot_with(0x18, 0x1D, 0x8E, 0x07, 0xBF), "2024-07-12T14:30:59"},  // second 63 -> 59
        {slot_with(0x18, 0x1D, 0x8E, 0x07, 0xBC), "2024-07-12T14:30:59"},  // second 60 -> 59
        {slot_with(0x18, 0x01, 0x8E, 0x07, 0x9E), unusable},               // month 0
        {slot_with(0x18, 0x35, 0x8E, 0x07, 0x9E), unusable},               // month 13
        {slot_with(0x18, 0x3D, 0x8E, 0x07, 0x9E), unusable},               // month 15
        {slot_with(0x18, 0x1C, 0x0E, 0x07, 0x9E), unusable},               // day 0
        {slot_with(0x18, 0x1D, 0x98, 0x07, 0x9E), unusable},               // hour 24
        {slot_with(0x18, 0x1D, 0x9F, 0x07, 0x9E), unusable},               // hour 31
        {slot_with(0x18, 0x1D, 0x8E, 0x0F, 0x1E), unusable},               // minute 60
        {slot_with(0x18, 0x1D, 0x8E, 0x0F, 0xDE), unusable},               // minute 63
        {slot_with(0x18, 0x1B, 0xEE, 0x07, 0x9E), impossible},             // day 31 of June
        {slot_with(0x18, 0x1B, 0xCE, 0x07, 0x9E), "2024-06-30T14:30:30"},  // day 30 of June
        {slot_with(0x17, 0x0B, 0xAE, 0x07, 0x9E), impossible},             // 29 February of a common year
        {slot_with(0x18, 0x0B, 0xAE, 0x07, 0x9E), "2024-02-29T14:30:30"},  // 29 February of a leap year
        {slot_with(0xFF, 0xC4, 0x20, 0x00, 0x00), "2255-01-01T00:00:00"},  // high bits of byte 4 ignored
    };
    for (const Case& c : cases) {
        const auto decoded = p::parse_record(c.slot);
        // Reduces the decoded record to its time stamp, so that one comparison covers both good
        // slots and the two kinds of failure.
        const std::expected<std::string, NoReading> taken_at =
            decoded ? std::expected<std::string, NoReading>(decoded->taken_at) : std::unexpected(decoded.error());
        EXPECT_EQ(taken_at, c.taken_at) << util::bytes_to_hex(c.slot);
    }
    // One byte short of a full slot.
    EXPECT_FALSE(p::parse_record(Bytes(13, 0)));
}

TEST(ClockBlock, BuildsTimeSyncPayload) {
    const p::ClockFields time{7, 24, 14, 12, 30, 45};
    EXPECT_EQ(error_of(p::build_time_sync_payload(Bytes(9, 0), time)),
              "Time-sync payload is too short: expected 10, got 9");
    // The block keeps its first two bytes, takes the six clock fields, then a zero and a checksum.
    // The input has 12 bytes and the result 10, so anything beyond that is dropped.
    auto block = p::build_time_sync_payload(Bytes{0xA1, 0xB2, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9}, time);
    ASSERT_TRUE(block);
    // The clock block uses a sum and not an XOR: the total is 471, or 0x1D7, and the low byte 0xD7
    // is stored.
    const unsigned sum = 0xA1 + 0xB2 + 7 + 24 + 14 + 12 + 30 + 45;
    EXPECT_EQ(*block, (Bytes{0xA1, 0xB2, 7, 24, 14, 12, 30, 45, 0x00, static_cast<std::uint8_t>(sum & 0xFF)}));
}

TEST(Hex, ParseHexKey) {
    auto key = p::parse_hex_key("00112233445566778899AABBccddeeff");
    ASSERT_TRUE(key);
    EXPECT_EQ((*key)[0], 0x00);
    EXPECT_EQ((*key)[10], 0xAA);
    EXPECT_EQ((*key)[15], 0xFF);
    EXPECT_EQ(error_of(p::parse_hex_key(std::string(30, 'a'))), "Key must be 16 bytes (32 hex chars), got 15");
    EXPECT_EQ(error_of(p::parse_hex_key(std::string(34, 'a'))), "Key must be 16 bytes (32 hex chars), got 17");
    // An odd number of digits is reported before the length is looked at, since 33 digits make no
    // whole number of bytes.
    EXPECT_EQ(error_of(p::parse_hex_key(std::string(33, 'a'))), "Invalid hex key: odd number of digits");
    // The text has the right length of 32, so the error is about the x. The leading 0 is a valid
    // digit, which puts the fault at position 1.
    EXPECT_EQ(error_of(p::parse_hex_key("0x" + std::string(30, 'a'))),
              "Invalid hex key: invalid character 'x' at position 1");
    EXPECT_EQ(error_of(p::parse_hex_key("")), "Key must be 16 bytes (32 hex chars), got 0");
}

TEST(Hex, Renderings) {
    EXPECT_EQ(util::bytes_to_hex(Bytes{}), "<empty>");
    EXPECT_EQ(util::bytes_to_hex(Bytes{0x0A, 0xFF}), "0a ff");
    EXPECT_EQ(util::bytes_to_hex(Bytes{0x0A, 0xFF, 0x81}), "0a ff 81");
    EXPECT_EQ(util::bytes_to_list(Bytes{0x81, 0x0F}), "[81, 0f]");
    EXPECT_EQ(util::bytes_to_list(Bytes{}), "[]");
}

TEST(UnlockMessages, LayoutAndKeyDetection) {
    p::PairingKey key{};
    // Key bytes run from A0 to AF, so the last byte of a message shows whether the whole key was
    // copied.
    for (std::size_t i = 0; i < key.size(); ++i) key[i] = static_cast<std::uint8_t>(0xA0 + i);
    const Bytes auth = p::authenticate_message(key);
    const Bytes program = p::program_key_message(key);
    const Bytes enter = p::enter_pairing_message();
    ASSERT_EQ(auth.size(), 17U);
    EXPECT_EQ(auth[0], 0x01);
    EXPECT_EQ(auth[16], 0xAF);
    EXPECT_EQ(program[0], 0x00);
    EXPECT_EQ(enter, (Bytes{0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    // Both messages with a key must be recognised, while the pairing request and ordinary commands
    // must not be.
    EXPECT_TRUE(p::carries_key(auth));
    EXPECT_TRUE(p::carries_key(program));
    EXPECT_FALSE(p::carries_key(enter));
    EXPECT_FALSE(p::carries_key(Bytes(p::kReadSettingsBlock.begin(), p::kReadSettingsBlock.end())));
}

TEST(AdvertisedName, OmronRuleAndModel) {
    // The marker may stand anywhere in the name, as in xxHEMyy, but case counts: lower-case hem,
    // bp and blesmart are refused, and BLEsmart needs its underscore.
    for (const char* name :
         {"BLEsmart_00000123", "xBLESmart_1", "Omron BP", "my OMRON", "HEM-7600T", "xxHEMyy", "BP7450"})
        EXPECT_TRUE(omron::protocol::is_omron_monitor_name(name)) << name;
    for (const char* name : {"", "bp7450", "hem-7600", "BLEsmart", "blesmart_1", "Thermometer"})
        EXPECT_FALSE(omron::protocol::is_omron_monitor_name(name)) << name;

    // The model is the text before the bracket with spaces trimmed, including the wide space
    // U+3000 used below. If nothing is left, it is Omron.
    EXPECT_EQ(omron::protocol::infer_model_from_device_name("  HEM-7600T [ABC]  "), "HEM-7600T");
    EXPECT_EQ(omron::protocol::infer_model_from_device_name("[ABC]"), "Omron");
    EXPECT_EQ(omron::protocol::infer_model_from_device_name(""), "Omron");
    EXPECT_EQ(omron::protocol::infer_model_from_device_name("\u3000BP7450\u3000"), "BP7450");
}

}  // namespace
