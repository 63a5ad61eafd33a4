#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <spdlog/sinks/ringbuffer_sink.h>
#include <nlohmann/json.hpp>

#include "ble/sim/monitor_config.h"
#include "ble/sim/record_slot.h"
#include "ble/sim/world.h"
#include "db/connection.h"
#include "db/temp_home.h"
#include "monitor_link/link.h"
#include "monitor_store/monitor_protocol.h"

namespace testing_link {

/// The product's pauses shrunk to milliseconds; waits for answers stay seconds long.
monitor_link::Timings fast_timings();

/// The 14-byte slot of a reading; fails the test when it cannot be encoded.
ble::sim::Slot slot(const std::string& taken_at, int systolic, int diastolic, int pulse);

/// A fresh database under a temporary home, a virtual world and a link over it, and the
/// monitor link's diagnostic lines captured.
class SimLinkTest : public ::testing::Test {
protected:
    SimLinkTest();
    ~SimLinkTest() override;

    /// A monitor named "BLEsmart_0000ABCD" that advertises; `change` adjusts it.
    std::shared_ptr<ble::sim::Monitor> add_monitor(const std::string& ble_id,
                                                   const std::function<void(ble::sim::MonitorConfig&)>& change = {});
    /// A monitor already paired (holding `key_hex`) and bound to a new person `person`.
    struct Bound {
        std::shared_ptr<ble::sim::Monitor> monitor;
        std::int64_t person_id;
    };
    Bound add_bound_monitor(const std::string& ble_id, const std::string& person,
                            const std::function<void(ble::sim::MonitorConfig&)>& change = {});

    /// A standard monitor named "BPM-2B" that advertises, holds `measurements` (MEASUREMENT
    /// objects of the scenario format) and needs a bond; `change` adjusts it.
    std::shared_ptr<ble::sim::Monitor> add_standard_monitor(
        const std::string& ble_id, const nlohmann::json& measurements = nlohmann::json::array(),
        const std::function<void(ble::sim::MonitorConfig&)>& change = {});
    /// A standard monitor already paired (and bonded) and bound to a new person `person`.
    Bound add_bound_standard_monitor(const std::string& ble_id, const std::string& person,
                                     const nlohmann::json& measurements = nlohmann::json::array(),
                                     const std::function<void(ble::sim::MonitorConfig&)>& change = {});

    /// Rebuilds the link with `change` applied to its timings: a test that waits a time-out out
    /// shortens that one wait.
    void shorten(const std::function<void(monitor_link::Timings&)>& change);

    db::Connection database();
    std::int64_t count(const std::string& sql);
    /// Diagnostic lines written so far that contain `needle`.
    std::vector<std::string> lines_with(const std::string& needle) const;
    std::vector<std::string> all_lines() const;

    static constexpr const char* kKeyHex = "00112233445566778899aabbccddeeff";

    testing_db::TempHome home_;
    std::shared_ptr<ble::sim::World> world_;
    std::unique_ptr<monitor_link::Link> link_;

private:
    /// What the pairings table keeps of a paired monitor.
    struct Pairing {
        std::string ble_id;
        std::string identifier;
        std::string model;
        std::string key_hex;
        monitor_store::MonitorProtocol protocol;
    };
    /// Stores `pairing` and binds the monitor to a new person `person`.
    Bound bind_to_new_person(std::shared_ptr<ble::sim::Monitor> monitor, const Pairing& pairing,
                             const std::string& person);

    std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> lines_;
    spdlog::level::level_enum saved_level_ = spdlog::level::off;
};

}  // namespace testing_link
