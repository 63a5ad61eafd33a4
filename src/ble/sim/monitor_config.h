#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ble/central.h"

namespace ble::sim {

inline constexpr std::size_t kSlotSize = 14;
inline constexpr std::size_t kSlotsPerUser = 100;

using Slot = std::array<std::uint8_t, kSlotSize>;
using UserArea = std::array<Slot, kSlotsPerUser>;
using ClockBlock = std::array<std::uint8_t, 10>;
using Key = std::array<std::uint8_t, 16>;

/// A slot nobody wrote to.
inline constexpr Slot kEmptySlot = [] {
    Slot slot{};
    slot.fill(0xFF);
    return slot;
}();

/// A clock block the monitor accepts: 2024-01-01 08:00:00 with its check byte.
inline constexpr ClockBlock kDefaultClock = {0x00, 0x00, 0x01, 0x18, 0x08, 0x01, 0x00, 0x00, 0x00, 0x22};

/// The Current Time characteristic's value: year (little-endian), month, day, hours, minutes,
/// seconds, day of week (1 = Monday), fractions of a second (1/256) and the adjust reason.
using CurrentTime = std::array<std::uint8_t, 10>;

/// 2024-01-01 08:00:00, a Monday.
inline constexpr CurrentTime kDefaultCurrentTime = {0xE8, 0x07, 0x01, 0x01, 0x08, 0x00, 0x00, 0x01, 0x00, 0x00};

/// A monitor of the standard Blood Pressure Profile instead of the maker's protocol: no vendor
/// service, key or record memory, but stored measurements that it indicates, one after
/// another, as soon as a central subscribes to them.
struct StandardProfile {
    /// Blood Pressure Measurement values, in the order the monitor indicates them.
    std::vector<Bytes> measurements;
    /// Device Information's Model Number String; none: the characteristic is missing.
    std::optional<std::string> model_number;
    std::uint16_t features = 0;
    /// None: the monitor has no Current Time service. The clock does not tick.
    std::optional<CurrentTime> current_time = kDefaultCurrentTime;
    /// The measurements are indicated only over a bonded (encrypted) link.
    bool needs_bond = true;
    bool bonded = false;
    /// Drops the link once the last measurement went out, as many monitors do.
    bool hang_up = false;
    /// Sends this many measurements, then repeats the last of them every 20 ms (as a monitor that
    /// never sees its indication confirmed), so the transfer never falls quiet.
    std::optional<std::uint32_t> stall_after;

    bool operator==(const StandardProfile&) const = default;
};

/// Switchable misbehaviour. Counters are per address (the frame's memory address) and
/// count down as they fire, so a monitor recovers after the given number of requests.
struct Faults {
    bool no_vendor_service = false;
    bool no_unlock_char = false;
    std::optional<Bytes> enter_pairing_answer;
    std::optional<Bytes> program_key_answer;
    std::optional<Bytes> auth_answer;
    bool silent_unlock = false;
    std::uint32_t reject_start_tx = 0;
    std::map<std::uint16_t, std::uint32_t> drop_responses;
    std::map<std::uint16_t, std::uint32_t> bad_checksum;
    /// A well-formed read answer that declares and carries only half the requested bytes.
    std::map<std::uint16_t, std::uint32_t> short_block;
    /// A read answer whose length byte promises the whole block but carries only half of it.
    std::map<std::uint16_t, std::uint32_t> truncated_block;
    /// The acknowledgement's bytes after the length byte, without the checksum.
    std::optional<Bytes> time_write_ack;
    bool connect_timeout = false;

    // A hostile monitor: each of these keeps a link from ever completing an exchange.
    /// From the first command heard on, no answers but packets on RX channel 1 without
    /// pause, until the link drops.
    bool flood_notifications = false;
    /// The length byte of every command answer says this instead; the frame is sent as it is.
    std::optional<std::uint8_t> declared_length;
    /// Every command answer's packets go out on this characteristic instead of the RX channels.
    std::optional<std::string> answer_characteristic;
    /// Every answer, unlock or command, leaves this long after the write that asked for it.
    std::uint32_t answer_delay_ms = 0;
    /// Commands are heard but get no answer and have no effect.
    bool silent_commands = false;
};

/// GATT shapes only reachable from C++, for the link's fallback paths.
struct GattQuirks {
    /// Replaces the unlock characteristic's property bits.
    std::optional<std::uint8_t> unlock_properties;
    /// Further writable and notifiable characteristics on the vendor service that
    /// answer unlock messages like the unlock characteristic.
    std::size_t extra_control_chars = 0;
    /// False: advertises (events name it) but the adapter's peripheral list omits it.
    bool listed = true;
};

/// One virtual monitor: what a scenario file describes, plus its current state
/// (the key it holds, its clock, fault counters left).
struct MonitorConfig {
    std::string ble_id;
    std::optional<std::string> name;
    std::int16_t rssi = -60;
    bool advertising = true;
    bool pairing_mode = false;
    std::optional<Key> key;
    ClockBlock clock = kDefaultClock;
    UserArea user1 = filled_area();
    UserArea user2 = filled_area();
    std::uint32_t latency_ms = 0;
    Faults faults;
    GattQuirks quirks;
    /// Set: the monitor speaks the standard profile, and the members above that belong to the
    /// maker's protocol (pairing mode, key, clock block, user areas) have no effect.
    std::optional<StandardProfile> standard;

    static constexpr UserArea filled_area() {
        UserArea area{};
        area.fill(kEmptySlot);
        return area;
    }
};

}  // namespace ble::sim
