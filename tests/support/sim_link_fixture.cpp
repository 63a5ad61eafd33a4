/*
 * Gives a monitor-link test its surroundings: a simulated Bluetooth world, a link over it with
 * shortened timings, a seeded store and a capture of the log. Monitors join the shared world
 * first; the bound variants then write a pairing, a new person and that person's device to the
 * store. The store helpers open their own connections to it instead of sharing one handle. The
 * logger outlives the fixture, so the constructor's changes to its level and sinks have to be
 * undone by the destructor.
 */
#include "support/sim_link_fixture.h"

#include <stdexcept>

#include <spdlog/pattern_formatter.h>

#include "ble/sim/scenario.h"
#include "db/schema.h"
#include "db/statement.h"
#include "monitor_store/pairing_store.h"
#include "omron/protocol/pairing_key.h"
#include "util/logging.h"

namespace testing_link {

using namespace std::chrono_literals;

monitor_link::Timings fast_timings() {
    monitor_link::Timings t;
    // Waits for an answer are long enough for a loaded machine and end when it comes; a test
    // that expects a time-out shortens the one it waits out.
    t.connect = 5s;
    t.subscribe_pause = 1ms;
    t.unlock_wait = 5s;
    t.command_wait = 5s;
    t.end_transmission_wait = 5s;
    t.disconnect_request = 5s;
    t.settle_total = 200ms;
    t.settle_poll = 50ms;
    t.settle_pause = 5ms;
    t.enter_pairing_type_pause = 1ms;
    t.enter_pairing_attempt_pause = 1ms;
    t.key_accepted_pause = 1ms;
    t.retry_pause = 1ms;
    t.start_recovery_pause = 1ms;
    t.refresh_scan = 100ms;
    t.scan = 100ms;
    t.rescan = 50ms;
    t.reinit_scan_pulse = 10ms;
    t.gate_scan_timeout = 500ms;
    t.dump_scan = 100ms;
    t.probe_wait = 100ms;
    t.probe_pause = 1ms;
    t.measurement_first_wait = 200ms;
    t.measurement_settle = 200ms;
    return t;
}

ble::sim::Slot slot(const std::string& taken_at, int systolic, int diastolic, int pulse) {
    // The encoder returns its failure as a value. Throwing carries the message to GoogleTest,
    // which fails the running test, and keeps the dereference below to results that hold a slot.
    auto encoded = ble::sim::encode_slot({taken_at, systolic, diastolic, pulse});
    if (!encoded) throw std::runtime_error(encoded.error());
    return *encoded;
}

// `home_` is missing from the list but is declared first, so it is built before the world and the
// link and destroyed after them.
SimLinkTest::SimLinkTest()
    : world_(ble::sim::World::create({}, {.advertise_interval = 5ms})),
      link_(std::make_unique<monitor_link::Link>(world_, fast_timings(), false)),
      lines_(std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(4096)) {
    // Only the message text is kept, so tests match lines without a timestamp or level in them.
    lines_->set_formatter(std::make_unique<spdlog::pattern_formatter>("%v"));
    // Capture every diagnostic line while standard error keeps the filter it had.
    auto log = util::logger(util::kOmronTarget);
    // spdlog filters at the logger first and then at each sink. With an old level of warn, a debug
    // line now passes the logger, is dropped by the earlier sinks and reaches `lines_`. The loop
    // must run before `lines_` is added, or the capture would get the old filter too.
    saved_level_ = log->level();
    for (auto& sink : log->sinks()) sink->set_level(saved_level_);
    log->sinks().push_back(lines_);
    log->set_level(spdlog::level::debug);
    auto connection = testing_db::open_seeded_store();
    if (auto schema = db::ensure_monitor_schema(connection); !schema) throw std::runtime_error(schema.error());
}

SimLinkTest::~SimLinkTest() {
    auto log = util::logger(util::kOmronTarget);
    // Compares shared pointers, so just this fixture's own sink is taken out.
    std::erase(log->sinks(), lines_);
    log->set_level(saved_level_);
}

std::shared_ptr<ble::sim::Monitor> SimLinkTest::add_monitor(
    const std::string& ble_id, const std::function<void(ble::sim::MonitorConfig&)>& change) {
    ble::sim::MonitorConfig config;
    config.ble_id = ble_id;
    config.name = "BLEsmart_0000ABCD";
    // Runs after the defaults so that it can replace them. An empty function is skipped because
    // calling one throws.
    if (change) change(config);
    return world_->add(std::move(config));
}

SimLinkTest::Bound SimLinkTest::add_bound_monitor(const std::string& ble_id, const std::string& person,
                                                  const std::function<void(ble::sim::MonitorConfig&)>& change) {
    auto key = omron::protocol::parse_hex_key(kKeyHex);
    // The key is set before the caller's change, so a test can give the monitor a different key
    // while the store still gets `kKeyHex`.
    auto monitor = add_monitor(ble_id, [&](ble::sim::MonitorConfig& config) {
        config.key = *key;
        if (change) change(config);
    });
    // The default advertised name is the same for each monitor, so the stored identifier is built
    // from `ble_id` to keep two monitors of one test apart.
    return bind_to_new_person(std::move(monitor),
                              {.ble_id = ble_id,
                               .identifier = "BLEsmart_" + ble_id,
                               .model = "HEM-7600T",
                               .key_hex = kKeyHex,
                               .protocol = monitor_store::MonitorProtocol::omron},
                              person);
}

std::shared_ptr<ble::sim::Monitor> SimLinkTest::add_standard_monitor(
    const std::string& ble_id, const nlohmann::json& measurements,
    const std::function<void(ble::sim::MonitorConfig&)>& change) {
    ble::sim::MonitorConfig config;
    config.ble_id = ble_id;
    config.name = "BPM-2B";
    // The measurements pass through the scenario format's own reader, so a malformed one stops the
    // test here with that reader's message.
    if (auto applied = ble::sim::apply_monitor_json({{"standard", {{"measurements", measurements}}}}, config, "m");
        !applied)
        throw std::runtime_error(applied.error());
    if (change) change(config);
    return world_->add(std::move(config));
}

SimLinkTest::Bound SimLinkTest::add_bound_standard_monitor(
    const std::string& ble_id, const std::string& person, const nlohmann::json& measurements,
    const std::function<void(ble::sim::MonitorConfig&)>& change) {
    auto monitor = add_standard_monitor(ble_id, measurements, [&](ble::sim::MonitorConfig& config) {
        // Relies on `add_standard_monitor` calling this after it has applied the JSON with the
        // "standard" section.
        config.standard->bonded = true;
        if (change) change(config);
    });
    return bind_to_new_person(std::move(monitor),
                              {.ble_id = ble_id,
                               .identifier = "BPM-" + ble_id,
                               .model = "BPM-2B",
                               .key_hex = "",
                               .protocol = monitor_store::MonitorProtocol::standard},
                              person);
}

SimLinkTest::Bound SimLinkTest::bind_to_new_person(std::shared_ptr<ble::sim::Monitor> monitor, const Pairing& pairing,
                                                   const std::string& person) {
    if (auto stored = monitor_store::upsert_paired_device(pairing.ble_id, pairing.identifier, pairing.model,
                                                          pairing.key_hex, pairing.protocol);
        !stored)
        throw std::runtime_error(stored.error());
    auto connection = database();
    // The person comes before the device because the device row needs the new id.
    const std::int64_t person_id = testing_db::add_person(connection, person);
    testing_db::add_device(connection, person_id, pairing.identifier, pairing.identifier);
    return {std::move(monitor), person_id};
}

// Starts from `fast_timings()` again, so a second call drops the changes of the first. The old
// link is destroyed, and references to it end with it; monitors already added stay, since the
// world is kept.
void SimLinkTest::shorten(const std::function<void(monitor_link::Timings&)>& change) {
    auto timings = fast_timings();
    change(timings);
    link_ = std::make_unique<monitor_link::Link>(world_, timings, false);
}

db::Connection SimLinkTest::database() {
    auto connection = db::open_store();
    if (!connection) throw std::runtime_error(connection.error());
    return std::move(*connection);
}

std::int64_t SimLinkTest::count(const std::string& sql) {
    auto connection = database();
    return testing_db::query_integer(connection, sql);
}

// The buffer holds the newest 4096 lines. A test that logs more loses the oldest ones here and in
// `lines_with`.
std::vector<std::string> SimLinkTest::all_lines() const { return lines_->last_formatted(); }

std::vector<std::string> SimLinkTest::lines_with(const std::string& needle) const {
    std::vector<std::string> found;
    for (const std::string& line : all_lines())
        if (line.find(needle) != std::string::npos) found.push_back(line);
    return found;
}

}  // namespace testing_link
