#pragma once

#include <algorithm>
#include <memory>

#include <gtest/gtest.h>

#include "ble/sim/world.h"
#include "central_client.h"

namespace ble::testing {

inline const Bytes kKey = from_hex("00112233445566778899aabbccddeeff");

inline sim::MonitorConfig monitor_config(std::string id = "AA:BB:CC:00:00:01") {
    sim::MonitorConfig config;
    config.ble_id = std::move(id);
    config.name = "BLEsmart_00000480ABCDEF01";
    std::ranges::copy(kKey, config.key.emplace().begin());
    return config;
}

inline Bytes with_key(std::uint8_t opcode, const Bytes& key) {
    Bytes message(1 + key.size());
    message[0] = opcode;
    std::ranges::copy(key, message.begin() + 1);
    return message;
}

/// An unlock answer as a real monitor sends it: the two bytes that matter, padded with zeros.
inline Bytes unlock_answer(std::uint8_t code, std::uint8_t status) {
    Bytes answer(17, 0);
    answer[0] = code;
    answer[1] = status;
    return answer;
}

/// A world with one monitor, a connected client, fast advertising.
class SimTest : public ::testing::Test {
protected:
    void start(sim::MonitorConfig config = monitor_config()) {
        world = sim::World::create({}, {.advertise_interval = std::chrono::milliseconds(5)});
        monitor = world->add(std::move(config));
    }
    CentralClient connect() {
        auto opened = CentralClient::open(*world, monitor->id());
        if (!opened) throw std::runtime_error(opened.error());
        return std::move(*opened);
    }
    /// Connected, authenticated and transmitting.
    CentralClient session() {
        auto client = connect();
        EXPECT_TRUE(client.authenticate(kKey));
        EXPECT_EQ(client.exchange(kStartTx).value().at(1), 0x80);
        return client;
    }

    std::shared_ptr<sim::World> world;
    std::shared_ptr<sim::Monitor> monitor;
};

}  // namespace ble::testing
