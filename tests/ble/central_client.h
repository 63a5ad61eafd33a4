#pragma once

// The central's side of the monitor protocol, written against the `ble` contract only,
// so the tests see the virtual monitor exactly as the monitor link does.

#include <chrono>
#include <expected>
#include <memory>
#include <string>

#include "ble/central.h"

namespace ble::testing {

using namespace std::chrono_literals;

// Long enough for a loaded machine; a wait that gets its answer returns at once.
inline constexpr auto kAnswerWait = 5s;

/// A connected, subscribed peripheral and the exchanges the link runs over it.
class CentralClient {
public:
    /// Connects to `id` through the central's first adapter and subscribes to RX and unlock.
    static std::expected<CentralClient, std::string> open(Central& central, const std::string& id);

    /// Writes an unlock message and returns the first answer on the same characteristic.
    std::expected<Bytes, WaitEnd> unlock(const Bytes& message, std::chrono::milliseconds wait = kAnswerWait,
                                         const std::string& characteristic = "");
    /// Authenticates with `key`; true on 81 00.
    bool authenticate(const Bytes& key);
    /// Writes a command frame and joins the response packets as the link does (channel 0
    /// declares the length); no checksum check, so tests can see a bad one.
    std::expected<Bytes, WaitEnd> exchange(const Bytes& frame, std::chrono::milliseconds wait = kAnswerWait);

    Peripheral& peripheral() { return *peripheral_; }
    const Characteristic& characteristic(const std::string& uuid) const;

private:
    std::shared_ptr<Adapter> adapter_;
    std::shared_ptr<Peripheral> peripheral_;
    std::vector<Characteristic> characteristics_;
};

/// XOR of every byte; 0 for a well-formed frame.
std::uint8_t xor_of(const Bytes& bytes);
/// A command frame with its trailing 00 and checksum.
Bytes command(std::uint16_t code, std::uint16_t address, std::uint8_t length, const Bytes& data = {});
Bytes read_frame(std::uint16_t address, std::uint8_t length);
Bytes from_hex(std::string_view hex);

inline const Bytes kStartTx = {0x08, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x18};
inline const Bytes kEndTx = {0x08, 0x0F, 0x00, 0x00, 0x00, 0x00, 0x00, 0x07};

}  // namespace ble::testing
