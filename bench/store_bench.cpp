// Dashboard queries over a long history: 10 people, each with `range(0)` readings three hours
// apart, interleaved across people as a household's syncs would write them.
//   store_bench --benchmark_filter=/20000 --benchmark_repetitions=5
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>

#include "db/people.h"
#include "db/readings.h"
#include "db/schema.h"
#include "db/statement.h"
#include "db/transaction.h"

namespace {

constexpr int kPeople = 10;

void check(const std::expected<void, std::string>& done) {
    if (!done) throw std::runtime_error(done.error());
}

void fill(int readings_per_person) {
    check(db::ensure_app_db());
    for (int person = 1; person <= kPeople; ++person) check(db::create_person("Person " + std::to_string(person)));
    auto connection = db::open_store();
    if (!connection) throw std::runtime_error(connection.error());
    auto transaction = db::Transaction::begin(*connection, "begin");
    if (!transaction) throw std::runtime_error(transaction.error());
    for (int person = 1; person <= kPeople; ++person) {
        check(connection->exec(
            "INSERT INTO devices (person_id, device_identifier, device_name, last_sync_attempt_at) "
            "VALUES (" +
                std::to_string(person) + ", 'BLEsmart_" + std::to_string(person) + "', 'Cuff', '2024-05-01T08:00:00Z')",
            "device"));
    }
    check(db::execute(*connection, R"sql(
WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < ?1 - 1)
INSERT INTO readings (person_id, device_id, taken_at, systolic, diastolic, pulse)
SELECT d.person_id, d.id, strftime('%Y-%m-%dT%H:%M:%S', '2000-01-01', '+' || (n.i * 3) || ' hours'),
       110 + n.i % 40, 70 + n.i % 20, 55 + n.i % 30
FROM n CROSS JOIN devices d ORDER BY n.i, d.id)sql",
                      "readings", readings_per_person));
    check(transaction->commit("commit"));
}

/// The benchmark's temporary homes, removed at exit.
struct Homes {
    ~Homes() {
        std::error_code ignored;
        for (const auto& [size, home] : by_size) std::filesystem::remove_all(home, ignored);
    }
    std::map<int, std::filesystem::path> by_size;
};

/// Points the store at a database of the given size, filling it on first use.
void use_database(int readings_per_person) {
    static Homes homes;
    auto [entry, created] = homes.by_size.try_emplace(readings_per_person);
    if (created) {
        std::string pattern = (std::filesystem::temp_directory_path() / "moravelle-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        entry->second = pattern;
    }
    ::setenv("HOME", entry->second.c_str(), 1);
    ::setenv("XDG_DATA_HOME", entry->second.c_str(), 1);
    if (created) fill(readings_per_person);
}

void BM_GetHomeCards(benchmark::State& state) {
    use_database(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        auto cards = db::get_home_cards();
        if (!cards || cards->size() != kPeople) state.SkipWithError("get_home_cards failed");
        benchmark::DoNotOptimize(cards);
    }
}

void BM_GetPersonReadings(benchmark::State& state) {
    use_database(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        auto readings = db::get_person_readings(5, state.range(1), 200);
        if (!readings || readings->empty()) state.SkipWithError("get_person_readings failed");
        benchmark::DoNotOptimize(readings);
    }
}

BENCHMARK(BM_GetHomeCards)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond);
// 30 days hold more than 200 readings; 7 days fewer, so the scan must reach the window's end.
BENCHMARK(BM_GetPersonReadings)
    ->ArgsProduct({{20000, 100000}, {30, 7}})
    ->ArgNames({"readings", "days"})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
