// Store queries over a long history: 10 people, each with `range(0)` readings three hours
// apart, interleaved across people as a household's syncs would write them.
//   store_bench --benchmark_filter=/20000 --benchmark_repetitions=5
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>

#include <thread>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "db/backup.h"
#include "db/home_bp_summary.h"
#include "db/people.h"
#include "db/readings.h"
#include "db/restore.h"
#include "db/schema.h"
#include "db/statement.h"
#include "db/transaction.h"
#include "devserver/dev_server.h"
#include "lib/dispatcher.h"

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

/// The home-measurement week of one person, ending on their latest reading or on `end_date`.
void BM_GetHomeBpSummary(benchmark::State& state, const std::optional<std::string>& end_date) {
    use_database(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        auto week = db::get_home_bp_summary(5, end_date);
        if (!week || week->readings_used == 0) state.SkipWithError("get_home_bp_summary failed");
        benchmark::DoNotOptimize(week);
    }
}

/// The floor: the cards query prepared once on a warm connection and only stepped again.
void BM_WarmStatementHomeCards(benchmark::State& state) {
    use_database(static_cast<int>(state.range(0)));
    auto connection = db::open_store_read_only();
    if (!connection) throw std::runtime_error(connection.error());
    auto statement = db::Statement::prepare(*connection, db::kHomeCardsQuery, "prepare");
    if (!statement) throw std::runtime_error(statement.error());
    for (auto _ : state) {
        int rows = 0;
        while (*statement->step("step")) ++rows;
        if (rows != kPeople) state.SkipWithError("warm statement failed");
    }
}

/// What every call used to cost: a fresh connection, the query prepared and run on it cold.
void BM_ColdConnectionHomeCards(benchmark::State& state) {
    use_database(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        auto connection = db::open_store_read_only();
        if (!connection) throw std::runtime_error(connection.error());
        auto statement = db::Statement::prepare(*connection, db::kHomeCardsQuery, "prepare");
        if (!statement) throw std::runtime_error(statement.error());
        int rows = 0;
        while (*statement->step("step")) ++rows;
        if (rows != kPeople) state.SkipWithError("cold statement failed");
    }
}

/// One command through the dev server on a kept-alive connection; `app_version` is the empty command.
void BM_DevServer(benchmark::State& state, const std::string& command, const nlohmann::json& args) {
    use_database(static_cast<int>(state.range(0)));
    lib::Dispatcher dispatcher{{}};
    devserver::DevServer server(dispatcher, "0123456789abcdef0123456789abcdef");
    const int port = server.bind(0);
    std::jthread serving([&] { server.listen(); });
    httplib::Client client("127.0.0.1", port);
    client.set_keep_alive(true);
    client.set_tcp_nodelay(true);
    const httplib::Headers auth{{"Authorization", "Bearer 0123456789abcdef0123456789abcdef"}};
    const std::string body = nlohmann::json{{"cmd", command}, {"args", args}}.dump();
    for (auto _ : state) {
        auto response = client.Post("/invoke", auth, body, "application/json");
        if (!response || response->body.find(R"("ok":true)") == std::string::npos)
            state.SkipWithError("command failed");
    }
    server.stop();
}

/// A consistent copy of the whole store: `backup_store`, and what the first write of a day adds.
void BM_BackupStore(benchmark::State& state) {
    use_database(static_cast<int>(state.range(0)));
    const auto target = std::filesystem::temp_directory_path() / "moravelle-bench-backup.sqlite";
    for (auto _ : state) {
        check(db::backup_store(target, db::ExistingFile::keep));
        state.PauseTiming();
        std::filesystem::remove(target);
        state.ResumeTiming();
    }
}

/// `restore_store` of a same-sized backup: checking it, the safety copy of the store, the swap.
void BM_RestoreStore(benchmark::State& state) {
    use_database(static_cast<int>(state.range(0)));
    const auto backup = std::filesystem::temp_directory_path() / "moravelle-bench-restore.sqlite";
    std::filesystem::remove(backup);
    check(db::backup_store(backup, db::ExistingFile::keep));
    for (auto _ : state) {
        auto restored = db::restore_store(backup);
        if (!restored) state.SkipWithError(restored.error().c_str());
        state.PauseTiming();
        if (restored && *restored) std::filesystem::remove(**restored);
        state.ResumeTiming();
    }
    std::filesystem::remove(backup);
}

BENCHMARK(BM_BackupStore)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_RestoreStore)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_GetHomeCards)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WarmStatementHomeCards)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ColdConnectionHomeCards)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DevServer, empty_command, "app_version", nlohmann::json::object())
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DevServer, get_home_cards, "get_home_cards", nlohmann::json::object())
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DevServer, get_home_bp_summary, "get_home_bp_summary", nlohmann::json{{"personId", 5}})
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DevServer, get_person_readings, "get_person_readings",
                  nlohmann::json{{"personId", 5}, {"days", 30}, {"limit", 200}})
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);
// 30 days hold more than 200 readings; 7 days fewer, so the scan must reach the window's end.
BENCHMARK(BM_GetPersonReadings)
    ->ArgsProduct({{20000, 100000}, {30, 7}})
    ->ArgNames({"readings", "days"})
    ->Unit(benchmark::kMillisecond);
// Readings are three hours apart: a week holds 56 of them, the latest week ends in 2034.
BENCHMARK_CAPTURE(BM_GetHomeBpSummary, latest_week, std::nullopt)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_GetHomeBpSummary, week_of_2017_06_15, "2017-06-15")->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
