// A full two-area synchronisation against a virtual monitor holding 200 records, with the
// product's timings, on an instant radio and on a modelled one (latency per packet in ms).
// The floor is what the protocol cannot avoid: every write and every answer packet costs one
// latency, plus the fixed pause after subscribing. The second argument (1) feeds the run's
// progress to the board the page polls, as the sync commands do.
//   sync_bench --benchmark_filter=sync
// The database lives under TMPDIR; TMPDIR=/dev/shm leaves out the disk's commit cost.
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "ble/sim/gatt_layout.h"
#include "ble/sim/record_slot.h"
#include "ble/sim/world.h"
#include "db/connection.h"
#include "db/schema.h"
#include "lib/sync_progress_board.h"
#include "monitor_link/link.h"
#include "monitor_store/pairing_store.h"
#include "monitors/sync_run.h"
#include "omron/protocol/pairing_key.h"

namespace {

using namespace std::chrono_literals;

constexpr const char* kKeyHex = "00112233445566778899aabbccddeeff";

void check(const std::expected<void, std::string>& done) {
    if (!done) throw std::runtime_error(done.error());
}

ble::sim::UserArea area(int user) {
    ble::sim::UserArea slots{};
    for (int i = 0; i < 100; ++i) {
        const std::string taken_at =
            fmt::format("2024-{:02}-{:02}T{:02}:{:02}:00", 1 + i % 12, 1 + i % 28, user * 6, i % 60);
        auto slot = ble::sim::encode_slot({taken_at, 110 + i % 40, 70 + i % 20, 55 + i % 30});
        if (!slot) throw std::runtime_error(slot.error());
        slots[static_cast<std::size_t>(i)] = *slot;
    }
    return slots;
}

/// Packets a write puts on the air: the write itself and its answer's 16-byte packets.
std::size_t packets_of(const ble::sim::ReceivedWrite& write) {
    if (write.characteristic != ble::sim::gatt::kTx || write.value.size() < 6) return 2;
    const bool read = write.value[1] == 0x01 && write.value[2] == 0x00;
    const std::size_t answer = read ? 8u + write.value[5] : 8u;
    return 1 + (answer + 15) / 16;
}

/// A temporary home with a database in which monitor "AA:01" is paired and bound.
class Household {
public:
    Household() {
        std::string pattern = (std::filesystem::temp_directory_path() / "moravelle-sync-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        root_ = pattern;
        ::setenv("HOME", root_.c_str(), 1);
        ::setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
        check(db::ensure_app_db());
        check(monitor_store::upsert_paired_device("AA:01", "BLEsmart_AA01", "HEM-7600T", kKeyHex,
                                                  monitor_store::MonitorProtocol::omron));
        auto connection = db::open_store();
        if (!connection) throw std::runtime_error(connection.error());
        check(
            connection->exec("INSERT INTO people (name) VALUES ('Alice'); INSERT INTO devices (person_id, "
                             "device_identifier) VALUES (1, 'BLEsmart_AA01')",
                             "fixture"));
    }
    ~Household() {
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    void forget_readings() {
        auto connection = db::open_store();
        if (!connection) throw std::runtime_error(connection.error());
        check(connection->exec("DELETE FROM readings", "reset"));
    }

private:
    std::filesystem::path root_;
};

void sync(benchmark::State& state) {
    const auto latency_ms = static_cast<std::uint32_t>(state.range(0));
    const bool reporting = state.range(1) != 0;
    lib::SyncProgressBoard board;
    Household household;
    ble::sim::MonitorConfig config;
    config.ble_id = "AA:01";
    config.name = "BLEsmart_AA01";
    config.key = *omron::protocol::parse_hex_key(kKeyHex);
    config.user1 = area(1);
    config.user2 = area(2);
    auto world = ble::sim::World::create({}, {.advertise_interval = 5ms});
    auto monitor = world->add(config);
    monitor_link::Link link(world, monitor_link::Timings{}, false);

    // Warm-up: the first sync scans for the monitor; later ones find it recently seen.
    if (auto warm = monitors::sync_device(link, "AA:01"); !warm) throw std::runtime_error(warm.error());
    monitor->update([&](ble::sim::MonitorConfig& c) { c.latency_ms = latency_ms; });

    std::size_t packets = 0;
    std::size_t writes_before = monitor->writes().size();
    std::uint64_t records = 0;
    for (auto _ : state) {
        state.PauseTiming();
        household.forget_readings();
        state.ResumeTiming();
        auto entry = board.open("AA:01", 1);
        auto result =
            reporting ? monitors::sync_device(link, "AA:01", entry.sink()) : monitors::sync_device(link, "AA:01");
        if (!result || result->new_readings != 200) {
            state.SkipWithError(result ? "not every record was stored" : result.error().c_str());
            break;
        }
        records = result->records_read;
        const auto writes = monitor->writes();
        for (std::size_t i = writes_before; i < writes.size(); ++i) packets += packets_of(writes[i]);
        writes_before = writes.size();
    }
    const double iterations = static_cast<double>(state.iterations());
    const double floor_ms = static_cast<double>(packets) / iterations * latency_ms +
                            static_cast<double>(monitor_link::Timings{}.subscribe_pause.count());
    state.counters["records"] = static_cast<double>(records);
    state.counters["packets"] = static_cast<double>(packets) / iterations;
    state.counters["floor_ms"] = floor_ms;
    // Wall time over the floor, per iteration.
    state.counters["floor_ratio"] =
        benchmark::Counter(floor_ms / 1000.0 * iterations, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK(sync)->ArgsProduct({{0, 15}, {0, 1}})->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
