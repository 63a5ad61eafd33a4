/*
 * Plays the monitor's side of the vendor protocol over a memory image. A write to the command
 * characteristic is parsed as a checksummed frame, any other write as an unlock message. The two
 * paths meet in the session flags: authentication opens the command path, and a start command
 * opens memory reads and writes until an end command, a rejected start or a dropped link. Command
 * answers are built as whole frames, altered by the configured faults and cut into packets. Clock
 * and records exist in both configuration and memory, so load copies them in and state copies them
 * out.
 */
#include "ble/sim/firmware.h"

#include <algorithm>
#include <optional>

#include "ble/sim/gatt_layout.h"

namespace ble::sim {
namespace {

// The monitor's memory map. The settings area reads at one base and writes at another.
constexpr std::uint16_t kSettingsReadBase = 0x0260;
// A write lands at the same offset from the read base: address 0x029A is offset 20, so it ends up
// at 0x0274. The write window runs to 0x02BD and so overlaps the addresses of user 1's records
// from 0x02AC, but the translation keeps such writes inside the settings area.
constexpr std::uint16_t kSettingsWriteBase = 0x0286;
constexpr std::size_t kSettingsSize = 0x38;
constexpr std::size_t kClockOffset = 20;
constexpr std::size_t kUnreadUser1Offset = 4;
constexpr std::size_t kUnreadUser2Offset = 6;
constexpr std::uint16_t kUser1Base = 0x02AC;
constexpr std::uint16_t kUser2Base = 0x0824;
constexpr std::size_t kMemorySize = 0x1000;
// Four 16-byte packets carry at most a 64-byte frame: 56 data bytes.
constexpr std::uint8_t kMaxReadLength = 0x38;

// Command codes and the answers to them.
constexpr std::uint16_t kStartTransmission = 0x0000;
constexpr std::uint16_t kReadMemory = 0x0100;
constexpr std::uint16_t kWriteMemory = 0x01C0;
constexpr std::uint16_t kEndTransmission = 0x0F00;
constexpr std::array<std::uint8_t, 2> kStartAccepted = {0x80, 0x00};
constexpr std::array<std::uint8_t, 2> kStartRejected = {0x80, 0x01};
constexpr std::array<std::uint8_t, 2> kReadData = {0x81, 0x00};
constexpr std::array<std::uint8_t, 2> kReadRefused = {0x81, 0x0F};
constexpr std::array<std::uint8_t, 2> kWriteAcknowledged = {0x81, 0xC0};
constexpr std::array<std::uint8_t, 2> kWriteRefused = {0x81, 0xCF};
constexpr std::array<std::uint8_t, 2> kEndAccepted = {0x8F, 0x00};

// Unlock messages: one opcode byte and 16 bytes; answers echo the opcode with the top bit set.
constexpr std::size_t kUnlockMessageSize = 17;
constexpr std::uint8_t kProgramKey = 0x00;
constexpr std::uint8_t kAuthenticate = 0x01;
constexpr std::uint8_t kEnterPairing = 0x02;
constexpr std::uint8_t kUnlockOk = 0x00;
// Real monitors pad an unlock answer to the message's size with zero bytes.
constexpr std::size_t kUnlockAnswerSize = 17;
// Real monitors answer start transmission with 16 data bytes.
constexpr std::size_t kStartAnswerDataSize = 16;
constexpr std::uint8_t kUnlockRefused = 0x0F;

std::uint8_t xor_of(const Bytes& bytes) {
    std::uint8_t x = 0;
    for (std::uint8_t b : bytes) x ^= b;
    return x;
}

// Counts a fault down; true while it still fires for this address.
bool fire(std::map<std::uint16_t, std::uint32_t>& counters, std::uint16_t address) {
    const auto it = counters.find(address);
    if (it == counters.end() || it->second == 0) return false;
    if (--it->second == 0) counters.erase(it);
    return true;
}

// Compares without an early exit, like any code that checks a secret.
bool same_key(const Key& held, const Bytes& given) {
    if (given.size() != held.size()) return false;
    std::uint8_t diff = 0;
    for (std::size_t i = 0; i < held.size(); ++i) diff |= static_cast<std::uint8_t>(held[i] ^ given[i]);
    return diff == 0;
}

std::size_t used_slots(const UserArea& area) {
    return static_cast<std::size_t>(
        std::count_if(area.begin(), area.end(), [](const Slot& s) { return s != kEmptySlot; }));
}

// Expects a placeholder in byte 0. The length counts the checksum that is still to come, and must
// be set before the XOR because the checksum covers it. Six header bytes without data become seven
// with the 00, so the length is 8.
Bytes finish_frame(Bytes frame) {
    frame.push_back(0x00);
    frame[0] = static_cast<std::uint8_t>(frame.size() + 1);
    frame.push_back(xor_of(frame));
    return frame;
}

// Length byte, code, address, data length, data, 00, XOR checksum.
Bytes response_frame(std::array<std::uint8_t, 2> code, std::uint16_t address, const Bytes& data) {
    Bytes frame{0,
                code[0],
                code[1],
                static_cast<std::uint8_t>(address >> 8),
                static_cast<std::uint8_t>(address),
                static_cast<std::uint8_t>(data.size())};
    frame.insert(frame.end(), data.begin(), data.end());
    return finish_frame(std::move(frame));
}

// 16-byte packets, packet i on RX channel i.
std::vector<Notification> split_into_packets(const Bytes& frame) {
    std::vector<Notification> packets;
    // A 24-byte start answer becomes 16 bytes on the first channel and 8 on the second. An empty
    // frame yields no packets, which is how silence reaches the caller. A frame over 64 bytes
    // wraps round to the first channel.
    for (std::size_t offset = 0; offset < frame.size(); offset += 16) {
        const std::size_t end = std::min(frame.size(), offset + 16);
        packets.push_back({std::string(gatt::kRx[(offset / 16) % gatt::kRx.size()]),
                           Bytes(frame.begin() + static_cast<std::ptrdiff_t>(offset),
                                 frame.begin() + static_cast<std::ptrdiff_t>(end))});
    }
    return packets;
}

}  // namespace

Firmware::Firmware(MonitorConfig config) : memory_(kMemorySize, 0xFF) {
    // The rest of memory starts as 0xFF. Settings bytes that load does not set are zeroed just
    // here, so what a central writes to them outlasts a later load.
    std::fill_n(memory_.begin() + kSettingsReadBase, kSettingsSize, std::uint8_t{0});
    load(std::move(config));
}

void Firmware::load(MonitorConfig config) {
    config_ = std::move(config);
    std::ranges::copy(config_.clock, memory_.begin() + kSettingsReadBase + kClockOffset);
    for (std::size_t i = 0; i < kSlotsPerUser; ++i) {
        std::ranges::copy(config_.user1[i], memory_.begin() + kUser1Base + i * kSlotSize);
        std::ranges::copy(config_.user2[i], memory_.begin() + kUser2Base + i * kSlotSize);
    }
    // Counts the filled slots afresh on each load, over whatever a central wrote there; state does
    // not carry these two bytes back.
    memory_[kSettingsReadBase + kUnreadUser1Offset] = static_cast<std::uint8_t>(used_slots(config_.user1));
    memory_[kSettingsReadBase + kUnreadUser2Offset] = static_cast<std::uint8_t>(used_slots(config_.user2));
}

MonitorConfig Firmware::state() const {
    // Starting from config_ keeps what changes there directly, such as a newly programmed key and
    // the fault counters still left. The clock and records are taken from memory.
    MonitorConfig state = config_;
    std::copy_n(memory_.begin() + kSettingsReadBase + kClockOffset, state.clock.size(), state.clock.begin());
    for (std::size_t i = 0; i < kSlotsPerUser; ++i) {
        std::copy_n(memory_.begin() + kUser1Base + i * kSlotSize, kSlotSize, state.user1[i].begin());
        std::copy_n(memory_.begin() + kUser2Base + i * kSlotSize, kSlotSize, state.user2[i].begin());
    }
    return state;
}

std::vector<Notification> Firmware::on_write(std::string_view characteristic, const Bytes& value) {
    if (characteristic == gatt::kTx) return command_packets(on_command(value));
    return on_unlock(characteristic, value);
}

void Firmware::on_disconnect() {
    // The programmed key stays in config_, so a central can authenticate on the next link without
    // pairing again.
    authenticated_ = false;
    transmitting_ = false;
    flooding_ = false;
}

std::optional<Notification> Firmware::flood() const {
    if (!flooding_) return std::nullopt;
    // A second packet whose first never comes: no answer can complete from it.
    return Notification{std::string(gatt::kRx[1]), Bytes(16, 0xA5)};
}

std::vector<Notification> Firmware::command_packets(Bytes frame) const {
    const auto& faults = config_.faults;
    // Set after the checksum was computed, so a changed length also breaks the XOR.
    if (!frame.empty() && faults.declared_length) frame[0] = *faults.declared_length;
    auto packets = split_into_packets(frame);
    if (faults.answer_characteristic) {
        for (auto& packet : packets) packet.uuid = *faults.answer_characteristic;
    }
    return packets;
}

std::vector<Notification> Firmware::on_unlock(std::string_view characteristic, const Bytes& value) {
    if (config_.faults.silent_unlock || value.empty()) return {};
    const std::uint8_t opcode = value[0];
    if (opcode != kProgramKey && opcode != kAuthenticate && opcode != kEnterPairing) return {};
    // An override replaces only the bytes that are sent: the key is still stored and
    // authenticated_ still set by the real outcome, so a faked refusal can hide an open session.
    const auto answer = [&](std::uint8_t status, const std::optional<Bytes>& override) {
        Bytes bytes = Bytes(kUnlockAnswerSize, 0);
        bytes[0] = static_cast<std::uint8_t>(0x80 | opcode);
        bytes[1] = status;
        if (override) bytes = *override;
        return std::vector<Notification>{{std::string(characteristic), std::move(bytes)}};
    };
    const Bytes body(value.begin() + 1, value.end());
    const bool well_formed = value.size() == kUnlockMessageSize;
    switch (opcode) {
        case kEnterPairing:
            return answer(well_formed && config_.pairing_mode ? kUnlockOk : kUnlockRefused,
                          config_.faults.enter_pairing_answer);
        case kProgramKey: {
            // A key is only taken while the user holds the monitor in pairing mode.
            const bool accepted = well_formed && config_.pairing_mode;
            if (accepted) std::ranges::copy(body, config_.key.emplace().begin());
            return answer(accepted ? kUnlockOk : kUnlockRefused, config_.faults.program_key_answer);
        }
        default:
            // Each attempt decides anew: a wrong key after a right one closes the command path
            // again. Without a programmed key nothing passes.
            authenticated_ = well_formed && config_.key && same_key(*config_.key, body);
            return answer(authenticated_ ? kUnlockOk : kUnlockRefused, config_.faults.auth_answer);
    }
}

// The smallest frame is eight bytes: length, two code bytes, two address bytes, data length, 00
// and checksum. Once the size is checked, the fixed indexes used here stay in range.
Bytes Firmware::on_command(const Bytes& frame) {
    // Commands are only heard after authentication; garbage is ignored, as on the device.
    if (!authenticated_ || frame.size() < 8 || frame[0] != frame.size() || xor_of(frame) != 0) return {};
    if (config_.faults.silent_commands) return {};
    if (config_.faults.flood_notifications) {
        flooding_ = true;
        return {};
    }
    const auto code = static_cast<std::uint16_t>(frame[1] << 8 | frame[2]);
    const auto address = static_cast<std::uint16_t>(frame[3] << 8 | frame[4]);
    const std::uint8_t length = frame[5];
    switch (code) {
        case kStartTransmission:
            if (config_.faults.reject_start_tx > 0) {
                --config_.faults.reject_start_tx;
                transmitting_ = false;
                return response_frame(kStartRejected, 0, {});
            }
            transmitting_ = true;
            return response_frame(kStartAccepted, 0, Bytes(kStartAnswerDataSize, 0));
        case kEndTransmission:
            transmitting_ = false;
            return response_frame(kEndAccepted, 0, {});
        case kReadMemory:
            return transmitting_ ? read_response(address, length) : Bytes{};
        case kWriteMemory:
            // The declared data length must match the frame: 10 data bytes need 18 in all. This
            // keeps the copied range inside the frame.
            if (!transmitting_ || frame.size() != std::size_t{length} + 8) return {};
            return write_response(address, Bytes(frame.begin() + 6, frame.begin() + 6 + length));
        default:
            return {};
    }
}

Bytes Firmware::read_response(std::uint16_t address, std::uint8_t length) {
    auto& faults = config_.faults;
    // Faults are keyed by the block's start address. A dropped response returns before the other
    // counters are touched, so those still wait for the next request.
    if (fire(faults.drop_responses, address)) return {};
    if (length > kMaxReadLength || std::size_t{address} + length > memory_.size()) {
        return response_frame(kReadRefused, address, {});
    }
    const auto first = memory_.begin() + address;
    // A short block is a consistent frame: asked for 32 bytes it sends 16, says 16 and has a
    // matching checksum.
    if (fire(faults.short_block, address)) return response_frame(kReadData, address, Bytes(first, first + length / 2));
    Bytes frame = response_frame(kReadData, address, Bytes(first, first + length));
    if (fire(faults.truncated_block, address)) {
        // The length byte still promises the whole block; only half of it follows.
        frame = Bytes(frame.begin(), frame.begin() + 6 + length / 2);
        // Redone so that length byte and checksum fit the cut frame; only the data length in byte
        // 5 gives it away.
        frame = finish_frame(std::move(frame));
    }
    if (fire(faults.bad_checksum, address)) frame.back() ^= 0xFF;
    return frame;
}

Bytes Firmware::write_response(std::uint16_t address, const Bytes& data) {
    const bool in_settings =
        address >= kSettingsWriteBase && address + data.size() <= kSettingsWriteBase + kSettingsSize;
    if (!in_settings) return response_frame(kWriteRefused, address, {});
    std::ranges::copy(data, memory_.begin() + kSettingsReadBase + (address - kSettingsWriteBase));
    // The memory is already changed, so only the acknowledgement differs. The configured bytes
    // stand for everything between length and checksum, and no 00 is added, which is why
    // finish_frame is not used.
    if (config_.faults.time_write_ack) {
        Bytes frame{0};
        frame.insert(frame.end(), config_.faults.time_write_ack->begin(), config_.faults.time_write_ack->end());
        frame[0] = static_cast<std::uint8_t>(frame.size() + 1);
        frame.push_back(xor_of(frame));
        return frame;
    }
    return response_frame(kWriteAcknowledged, address, data);
}

}  // namespace ble::sim
