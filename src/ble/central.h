#pragma once

// The Bluetooth LE central contract the monitor link programs against.
// Every platform (BlueZ here, the in-process virtual monitors for tests) implements
// these three classes; nothing above this folder knows which one runs.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ble/stream.h"

namespace ble {

using Bytes = std::vector<std::uint8_t>;

/// A failed platform call. `timed_out` is set when a deadline passed, so callers
/// can tell a time-out from an error; `message` is the platform's own text.
struct Failure {
    std::string message;
    bool timed_out = false;
};

template <class T>
using Result = std::expected<T, Failure>;

/// Standard GATT characteristic property bits.
namespace property {
inline constexpr std::uint8_t broadcast = 0x01;
inline constexpr std::uint8_t read = 0x02;
inline constexpr std::uint8_t write_without_response = 0x04;
inline constexpr std::uint8_t write = 0x08;
inline constexpr std::uint8_t notify = 0x10;
inline constexpr std::uint8_t indicate = 0x20;
inline constexpr std::uint8_t authenticated_signed_writes = 0x40;
inline constexpr std::uint8_t extended_properties = 0x80;
}  // namespace property

enum class WriteType { with_response, without_response };

/// UUIDs are lower-case canonical text ("ecbe3980-c9a2-11e1-b1bd-0002a5d5c51b").
struct Service {
    std::string uuid;
    bool primary = true;
};

struct Characteristic {
    std::string uuid;
    std::string service_uuid;
    std::uint8_t properties = 0;
};

struct Notification {
    std::string uuid;  // the characteristic that notified
    Bytes value;
};

/// What the peripheral last advertised.
struct PeripheralProperties {
    std::optional<std::string> local_name;
    std::optional<std::int16_t> rssi;
    /// The service UUIDs it advertises, lower-case canonical text.
    std::vector<std::string> service_uuids = {};
};

enum class AdapterEventKind {
    discovered,
    updated,
    connected,
    disconnected,
    manufacturer_data,
    service_data,
    services,
    state_changed,
};

struct AdapterEvent {
    AdapterEventKind kind;
    std::string peripheral_id;  // empty for state_changed
};

/// Scan filter; an empty list of services reports every advertiser.
struct ScanFilter {
    std::vector<std::string> services;
};

class Peripheral {
public:
    virtual ~Peripheral() = default;

    /// The platform's text identifier of the peripheral (BlueZ: its address).
    virtual std::string id() const = 0;
    /// Last advertised properties; no value when the platform knows none.
    virtual Result<std::optional<PeripheralProperties>> properties() = 0;

    virtual Result<void> connect(Clock::time_point deadline) = 0;
    virtual Result<void> disconnect(Clock::time_point deadline) = 0;
    virtual Result<bool> is_connected(Clock::time_point deadline) = 0;

    virtual Result<void> discover_services() = 0;
    /// Services and characteristics found by the last discovery.
    virtual std::vector<Service> services() = 0;
    /// Ordered by characteristic UUID, ascending byte-wise.
    virtual std::vector<Characteristic> characteristics() = 0;

    virtual Result<void> subscribe(const Characteristic& characteristic) = 0;
    /// Notifications of every subscribed characteristic, from now on.
    virtual Result<Stream<Notification>> notifications() = 0;
    /// Returns once the write completed (with response) or was queued (without).
    virtual Result<void> write(const Characteristic& characteristic, const Bytes& value, WriteType type) = 0;
    /// The characteristic's value as the peripheral answers a read now.
    virtual Result<Bytes> read(const Characteristic& characteristic) = 0;

    /// Bonds with the connected peripheral unless it is bonded already, so that a write the
    /// peripheral only takes over an encrypted link can follow. Succeeds at once where the
    /// platform needs no bond or makes one by itself.
    virtual Result<void> bond(Clock::time_point deadline) = 0;
};

class Adapter {
public:
    virtual ~Adapter() = default;

    /// Events from now on; the stream ends when the adapter goes away.
    virtual Result<Stream<AdapterEvent>> events() = 0;
    virtual Result<void> start_scan(const ScanFilter& filter) = 0;
    virtual Result<void> stop_scan() = 0;
    /// Every peripheral the adapter currently knows.
    virtual Result<std::vector<std::shared_ptr<Peripheral>>> peripherals() = 0;
};

/// What the stack under a central says about itself (`ble/stack_report.h`).
struct StackReport;

class Central {
public:
    virtual ~Central() = default;

    /// The system's adapters; each call yields fresh adapter objects.
    virtual Result<std::vector<std::shared_ptr<Adapter>>> adapters() = 0;
    /// Never fails: a stack that cannot be asked gives a report saying so.
    virtual StackReport stack_report() = 0;
};

}  // namespace ble
