/*
 * Drives a BLE peripheral as a client: it builds checksummed request frames, connects by
 * peripheral id, writes requests and collects the notifications that answer them. A client comes
 * from open, which connects, discovers services and subscribes before handing it out, so the later
 * calls can rely on the stored peripheral and characteristic list. Both unlock and exchange take a
 * notification stream, write with response, then read until an answer is complete or the deadline
 * passes.
 */
#include "central_client.h"

#include <array>
#include <stdexcept>

#include "ble/sim/gatt_layout.h"

namespace ble::testing {
namespace gatt = ble::sim::gatt;

std::uint8_t xor_of(const Bytes& bytes) {
    std::uint8_t x = 0;
    for (auto b : bytes) x ^= b;
    return x;
}

// The first byte is the size of the whole frame: six header bytes, the data, a zero byte and the
// checksum. Code and address go high byte first. A read of one byte at 0x0010 gives 08 01 00 00 10
// 01 00 18.
Bytes command(std::uint16_t code, std::uint16_t address, std::uint8_t length, const Bytes& data) {
    Bytes frame{static_cast<std::uint8_t>(data.size() + 8),
                static_cast<std::uint8_t>(code >> 8),
                static_cast<std::uint8_t>(code),
                static_cast<std::uint8_t>(address >> 8),
                static_cast<std::uint8_t>(address),
                length};
    frame.insert(frame.end(), data.begin(), data.end());
    frame.push_back(0x00);
    // The checksum covers everything before it, the length byte and the zero included, so xor_of
    // over a finished frame is 0.
    frame.push_back(xor_of(frame));
    return frame;
}

Bytes read_frame(std::uint16_t address, std::uint8_t length) { return command(0x0100, address, length); }

// An odd last digit is dropped, and a pair that does not start like a number makes std::stoi
// throw.
Bytes from_hex(std::string_view hex) {
    Bytes bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes.push_back(static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    }
    return bytes;
}

std::expected<CentralClient, std::string> CentralClient::open(Central& central, const std::string& id) {
    CentralClient client;
    auto adapters = central.adapters();
    if (!adapters || adapters->empty()) return std::unexpected("no adapter");
    client.adapter_ = adapters->front();
    auto peripherals = client.adapter_->peripherals();
    if (!peripherals) return std::unexpected(peripherals.error().message);
    for (auto& p : *peripherals) {
        if (p->id() == id) client.peripheral_ = p;
    }
    if (!client.peripheral_) return std::unexpected("not listed: " + id);
    if (auto r = client.peripheral_->connect(Clock::now() + kAnswerWait); !r) return std::unexpected(r.error().message);
    if (auto r = client.peripheral_->discover_services(); !r) return std::unexpected(r.error().message);
    client.characteristics_ = client.peripheral_->characteristics();
    // Answers arrive only as notifications, so every notifying characteristic of the vendor
    // service is subscribed before the client is returned.
    for (const auto& c : client.characteristics_) {
        if (c.service_uuid == gatt::kVendorService && (c.properties & property::notify) != 0) {
            if (auto r = client.peripheral_->subscribe(c); !r) return std::unexpected(r.error().message);
        }
    }
    return client;
}

// Throws for an unknown uuid, so a missing characteristic leaves unlock and exchange as an
// exception, not as a WaitEnd.
const Characteristic& CentralClient::characteristic(const std::string& uuid) const {
    for (const auto& c : characteristics_) {
        if (c.uuid == uuid) return c;
    }
    throw std::out_of_range("no characteristic " + uuid);
}

std::expected<Bytes, WaitEnd> CentralClient::unlock(const Bytes& message, std::chrono::milliseconds wait,
                                                    const std::string& characteristic_uuid) {
    const auto& target = characteristic(characteristic_uuid.empty() ? std::string(gatt::kUnlock) : characteristic_uuid);
    // Taken before the write, so that a quick answer is not missed.
    auto stream = peripheral_->notifications();
    if (!stream) return std::unexpected(WaitEnd::closed);
    if (!peripheral_->write(target, message, WriteType::with_response)) return std::unexpected(WaitEnd::closed);
    // One fixed deadline for the whole wait: notifications from other characteristics are skipped
    // without extending it.
    const auto deadline = Clock::now() + wait;
    while (true) {
        auto n = stream->next_until(deadline);
        if (!n) return std::unexpected(n.error());
        if (n->uuid == target.uuid) return n->value;
    }
}

// A timeout, a failed write or an answer shorter than two bytes counts as refused, just like a
// status other than 0x00.
bool CentralClient::authenticate(const Bytes& key) {
    Bytes message{0x01};
    message.insert(message.end(), key.begin(), key.end());
    const auto answer = unlock(message);
    return answer && answer->size() >= 2 && (*answer)[0] == 0x81 && (*answer)[1] == 0x00;
}

std::expected<Bytes, WaitEnd> CentralClient::exchange(const Bytes& frame, std::chrono::milliseconds wait) {
    auto stream = peripheral_->notifications();
    if (!stream) return std::unexpected(WaitEnd::closed);
    if (!peripheral_->write(characteristic(std::string(gatt::kTx)), frame, WriteType::with_response)) {
        return std::unexpected(WaitEnd::closed);
    }
    // One slot per channel, so chunks may arrive in any order; a repeated chunk replaces the
    // earlier one.
    std::array<std::optional<Bytes>, 4> slots;
    // Until the first channel declares a length, expected stays 1, and slot 0 is still empty, so
    // chunks on other channels cannot complete the answer.
    std::size_t expected = 1, declared = 0;
    const auto deadline = Clock::now() + wait;
    while (true) {
        auto n = stream->next_until(deadline);
        if (!n) return std::unexpected(n.error());
        std::size_t channel = 0;
        while (channel < gatt::kRx.size() && gatt::kRx[channel] != n->uuid) ++channel;
        if (channel == gatt::kRx.size()) continue;
        if (channel == 0 && !n->value.empty()) {
            declared = n->value[0];
            // Rounds up to chunks of 16 bytes: 40 declared bytes need (40 + 15) / 16 = 3 chunks. A
            // declared 0 needs none and returns an empty answer at once.
            expected = (declared + 15) / 16;
        }
        slots[channel] = n->value;
        bool complete = true;
        for (std::size_t i = 0; i < std::min<std::size_t>(expected, 4); ++i)
            complete = complete && slots[i].has_value();
        if (!complete) continue;
        Bytes joined;
        for (std::size_t i = 0; i < std::min<std::size_t>(expected, 4); ++i) {
            joined.insert(joined.end(), slots[i]->begin(), slots[i]->end());
        }
        // Cuts what the last chunk carries beyond the declared length: three full chunks hold 48
        // bytes, of which 40 are kept.
        if (declared != 0 && joined.size() > declared) joined.resize(declared);
        return joined;
    }
}

}  // namespace ble::testing
