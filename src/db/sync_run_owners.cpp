#include "db/sync_run_owners.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <optional>
#include <sstream>
#include <vector>

#include <fmt/format.h>

#include "db/sql_now.h"
#include "db/statement.h"
#include "db/transaction.h"
#include "util/logging.h"

namespace db {
namespace {

constexpr std::string_view kCreateOwners =
    "CREATE TABLE IF NOT EXISTS sync_run_owners ("
    "sync_run_id INTEGER PRIMARY KEY, pid INTEGER NOT NULL, process_start TEXT NOT NULL)";

#ifdef __linux__
// A pid is reused once its process is gone, so a process is known by its pid together with the
// boot it runs in and its start time since that boot.
std::optional<std::string> process_start(pid_t pid) {
    static const std::string boot_id = [] {
        std::string id;
        std::getline(std::ifstream("/proc/sys/kernel/random/boot_id"), id);
        return id;
    }();
    std::string stat;
    std::getline(std::ifstream(fmt::format("/proc/{}/stat", pid)), stat);
    // The command name in parentheses may hold spaces; the start time is the 20th field after it.
    const auto name_end = stat.rfind(')');
    if (name_end == std::string::npos) return std::nullopt;
    std::istringstream fields(stat.substr(name_end + 1));
    std::string start;
    for (int i = 0; i < 20 && fields >> start; ++i) {
    }
    if (!fields) return std::nullopt;
    return boot_id + ":" + start;
}

bool is_alive(std::int64_t pid, const std::string& start) { return process_start(static_cast<pid_t>(pid)) == start; }
#else
std::optional<std::string> process_start(pid_t) { return std::string(); }

// Without a start time to compare, a reused pid keeps a dead run open until that pid ends too.
bool is_alive(std::int64_t pid, const std::string&) {
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}
#endif

std::expected<bool, std::string> table_exists(Connection& connection, std::string_view table) {
    auto count =
        query_value<std::int64_t>(connection, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = ?1",
                                  "Failed to inspect schema", table);
    if (!count) return std::unexpected(count.error());
    return count->value_or(0) > 0;
}

std::expected<std::vector<std::int64_t>, std::string> run_ids(Statement& statement, bool check_owner) {
    std::vector<std::int64_t> ids;
    for (;;) {
        auto row = statement.step("Failed to read sync runs");
        if (!row) return std::unexpected(row.error());
        if (!*row) return ids;
        if (!check_owner || !is_alive(statement.integer(1), statement.text(2))) ids.push_back(statement.integer(0));
    }
}

/// Runs whose owner has died. Before owners were recorded, every 'running' run counts: no
/// process of this version can be doing it.
std::expected<std::vector<std::int64_t>, std::string> abandoned_runs(Connection& connection, bool owners_recorded) {
    if (!owners_recorded) {
        auto runs_table = table_exists(connection, "sync_runs");
        if (!runs_table) return std::unexpected(runs_table.error());
        if (!*runs_table) return std::vector<std::int64_t>{};
    }
    auto statement = Statement::prepare(connection,
                                        owners_recorded ? "SELECT sync_run_id, pid, process_start FROM sync_run_owners"
                                                        : "SELECT id FROM sync_runs WHERE overall_status = 'running'",
                                        "Failed to read sync runs");
    if (!statement) return std::unexpected(statement.error());
    return run_ids(*statement, owners_recorded);
}

std::expected<void, std::string> close_run(Connection& connection, std::int64_t run_id) {
    constexpr std::string_view what = "Failed to close interrupted sync run";
    if (auto devices = execute(connection,
                               fmt::format("UPDATE sync_run_devices SET status = 'failure', ended_at = {}, "
                                           "error_step = ?2, error_code = ?3, error_message = ?4, new_readings = 0 "
                                           "WHERE sync_run_id = ?1 AND status = 'running'",
                                           kSqlNow),
                               what, run_id, kInterruptedRunStep, kInterruptedRunCode, kInterruptedRunMessage);
        !devices)
        return devices;
    if (auto run = execute(connection,
                           fmt::format("UPDATE sync_runs SET overall_status = 'failed', devices_success_count = 0, "
                                       "new_readings_count = 0, ended_at = {} "
                                       "WHERE id = ?1 AND overall_status = 'running'",
                                       kSqlNow),
                           what, run_id);
        !run)
        return run;
    return execute(connection, "DELETE FROM sync_run_owners WHERE sync_run_id = ?1", what, run_id);
}

}  // namespace

std::expected<void, std::string> claim_sync_run(Connection& connection, std::int64_t run_id, std::string_view what) {
    const auto start = process_start(::getpid());
    if (!start) return std::unexpected(fmt::format("{}: cannot identify this process", what));
    if (auto table = connection.exec(kCreateOwners, what); !table) return table;
    return execute(connection, "INSERT INTO sync_run_owners (sync_run_id, pid, process_start) VALUES (?1, ?2, ?3)",
                   what, run_id, std::int64_t{::getpid()}, *start);
}

std::expected<void, std::string> release_sync_run(Connection& connection, std::int64_t run_id, std::string_view what) {
    return execute(connection, "DELETE FROM sync_run_owners WHERE sync_run_id = ?1", what, run_id);
}

std::expected<int, std::string> close_abandoned_sync_runs(Connection& connection) {
    auto owners_recorded = table_exists(connection, "sync_run_owners");
    if (!owners_recorded) return std::unexpected(owners_recorded.error());
    // Looked at outside a transaction first, so that the usual case writes nothing.
    auto abandoned = abandoned_runs(connection, *owners_recorded);
    if (!abandoned) return std::unexpected(abandoned.error());
    if (abandoned->empty()) return 0;

    auto transaction = Transaction::begin(connection, "Failed to close interrupted sync runs");
    if (!transaction) return std::unexpected(transaction.error());
    // Again under the write lock: another process may have claimed or closed runs meanwhile.
    owners_recorded = table_exists(connection, "sync_run_owners");
    if (!owners_recorded) return std::unexpected(owners_recorded.error());
    abandoned = abandoned_runs(connection, *owners_recorded);
    if (!abandoned) return std::unexpected(abandoned.error());
    // Closing deletes owner rows, and legacy runs have none yet.
    if (auto table = connection.exec(kCreateOwners, "Failed to close interrupted sync runs"); !table)
        return std::unexpected(table.error());
    for (const std::int64_t run_id : *abandoned)
        if (auto closed = close_run(connection, run_id); !closed) return std::unexpected(closed.error());
    if (auto committed = transaction->commit("Failed to close interrupted sync runs"); !committed)
        return std::unexpected(committed.error());
    if (!abandoned->empty())
        util::logger(util::kLibTarget)
            ->warn("Closed {} sync run(s) left running by a process that ended", abandoned->size());
    return static_cast<int>(abandoned->size());
}

std::expected<int, std::string> close_copied_sync_runs(Connection& copy) {
    // Without owners on record every 'running' run counts as abandoned.
    if (auto dropped = copy.exec("DROP TABLE IF EXISTS sync_run_owners", "Failed to close interrupted sync runs");
        !dropped)
        return std::unexpected(dropped.error());
    return close_abandoned_sync_runs(copy);
}

}  // namespace db
