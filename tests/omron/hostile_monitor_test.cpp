/*
 * Tests that a monitor which floods, stalls or declares odd lengths can neither hold up a sync nor
 * get anything stored. One test runs a table of misbehaving monitors through monitors::sync_device
 * and checks the error, the time taken, the database and the queue size. The other drives a
 * session by hand to look at a single wait during a flood. Waits are shortened first, so each
 * time-out is reached quickly.
 */
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ble/stream.h"
#include "monitor_link/connection.h"
#include "monitors/sync_run.h"
#include "omron/protocol/frames.h"
#include "omron/protocol/pairing_key.h"
#include "omron/transport/session.h"
#include "omron/transport/transport.h"
#include "support/error_of.h"
#include "support/sim_link_fixture.h"

namespace {

using namespace std::chrono_literals;
using testing_link::SimLinkTest;
using testing_link::slot;
using testing_support::error_of;

// The expected messages contain this wait as "0.1s", so they must change together with it.
constexpr auto kShortWait = 100ms;

// One row of the table: the fault to switch on, the waits it runs out and the exact error the sync
// must return.
struct Hostile {
    std::string name;
    std::function<void(ble::sim::Faults&)> misbehave;
    /// Shortens the waits this monitor makes the link run out.
    std::function<void(monitor_link::Timings&)> waited_out;
    std::string error;
};

// Both waits are needed. After a start that times out the link sends an end transmission before it
// tries again, and that exchange gets no usable answer either.
const auto kCommandWaits = [](monitor_link::Timings& t) { t.command_wait = t.end_transmission_wait = kShortWait; };
const std::string kCommandTimedOut =
    "Start transmission failed after reset retry: Timeout waiting for device data (0.1s)";

class HostileMonitorTest : public SimLinkTest {};

TEST_F(HostileMonitorTest, EachEndsInItsTimeOutWithNothingStored) {
    // The flooding monitor must stay first: its index gives it the id AA:00, under which its queue
    // is looked up after the loop.
    const std::vector<Hostile> cases = {
        {"floods", [](auto& f) { f.flood_notifications = true; }, kCommandWaits, kCommandTimedOut},
        {"declares 65 bytes", [](auto& f) { f.declared_length = 65; }, kCommandWaits, kCommandTimedOut},
        {"declares 255 bytes", [](auto& f) { f.declared_length = 255; }, kCommandWaits, kCommandTimedOut},
        {"answers on the unlock characteristic",
         [](auto& f) { f.answer_characteristic = "b305b680-aee7-11e1-a730-0002a5d5c51b"; }, kCommandWaits,
         kCommandTimedOut},
        // Late beyond the whole run, so no stale answer lands in a later exchange.
        {"answers late", [](auto& f) { f.answer_delay_ms = 10000; },
         [](monitor_link::Timings& t) { t.unlock_wait = kShortWait; },
         "Authentication failed: Timeout waiting for unlock response (0.1s, type=with_response). Try re-pairing "
         "the device."},
        {"never answers a command", [](auto& f) { f.silent_commands = true; }, kCommandWaits, kCommandTimedOut},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Hostile& hostile = cases[i];
        SCOPED_TRACE(hostile.name);
        shorten(hostile.waited_out);
        // Each case gets its own monitor and person, so that earlier faults and failure rows do
        // not mix with the case at hand.
        const std::string ble_id = "AA:0" + std::to_string(i);
        auto bound = add_bound_monitor(ble_id, "Person " + std::to_string(i), [&](ble::sim::MonitorConfig& c) {
            c.user1[0] = slot("2024-07-12T14:30:30", 120, 80, 60);
            hostile.misbehave(c.faults);
        });

        // A steady clock is not moved by changes to the system time, so the difference is real
        // elapsed time.
        const auto started = std::chrono::steady_clock::now();
        const auto result = monitors::sync_device(*link_, ble_id);
        const auto took = std::chrono::steady_clock::now() - started;

        EXPECT_EQ(error_of(result), hostile.error);
        // Its waits add up to well under a second; one the monitor held open would run on.
        EXPECT_LT(took, 5s);
        EXPECT_EQ(count("SELECT COUNT(*) FROM readings"), 0);
        // Selects the device through the person bound in this case, since the failures of the
        // earlier cases are in the same table.
        EXPECT_EQ(count("SELECT COUNT(*) FROM sync_run_devices WHERE status = 'failure' AND device_id = (SELECT id "
                        "FROM devices WHERE person_id = " +
                        std::to_string(bound.person_id) + ")"),
                  1);
        EXPECT_FALSE(bound.monitor->connected());
        // Whatever the monitor sends, packets waiting to be read may not exceed the capacity of
        // the stream.
        EXPECT_LE(bound.monitor->peak_queued(), ble::kStreamCapacity);
    }
    // The flood outran the link's reader: what kept memory bounded was the stream's capacity.
    EXPECT_EQ(world_->monitor("AA:00")->peak_queued(), ble::kStreamCapacity);
}

TEST_F(HostileMonitorTest, AWaitWhoseTimeIsUpReadsNoMoreOfAFlood) {
    shorten(kCommandWaits);  // the session's closing end transmission waits too
    add_bound_monitor("AA:01", "Ann", [](ble::sim::MonitorConfig& c) { c.faults.flood_notifications = true; });
    // Unlocking works despite the fault, because the flood begins only with the first command.
    auto session = omron::connect_and_unlock(*link_, "AA:01", *omron::protocol::parse_hex_key(kKeyHex));
    ASSERT_TRUE(session) << session.error();
    auto& device = session->peripheral();
    // The first command sets the flood going, so packets already wait when the next exchange starts.
    EXPECT_EQ(
        error_of(omron::send_command_and_receive(*link_, device, omron::protocol::kStartTransmission, kShortWait)),
        "Timeout waiting for device data (0.1s)");
    // With no time left the exchange must give up at once, even though packets are queued.
    // Otherwise a monitor that keeps sending could stretch any wait.
    EXPECT_EQ(error_of(omron::send_command_and_receive(*link_, device, omron::protocol::kStartTransmission, 0ms)),
              "Timeout waiting for device data (0s)");
    // The last log line is still the write of the command, so nothing was logged as received after
    // it.
    EXPECT_TRUE(all_lines().back().starts_with("command write ")) << all_lines().back();
}

}  // namespace
