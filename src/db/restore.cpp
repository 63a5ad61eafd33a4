#include "db/restore.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <span>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "db/backup_folder.h"
#include "db/connection.h"
#include "db/location.h"
#include "db/private_files.h"
#include "db/restore_lock.h"
#include "db/schema.h"
#include "db/statement.h"
#include "db/sync_run_owners.h"
#include "util/posix_file.h"

namespace db {
namespace {

namespace fs = std::filesystem;

// Every store has had these since its first version.
constexpr std::array<std::string_view, 6> kStoreTables{"app_meta", "people",    "devices",
                                                       "readings", "sync_runs", "sync_run_devices"};

// Rough shares of the work, in percent: the copy, its checks, and the swap after the safety copy.
constexpr int kCopied = 10;
constexpr int kChecked = 40;
constexpr int kSwapStart = 60;

std::string refusal(std::string_view reason) {
    return fmt::format("Cannot restore the backup: {}. Your data was not changed.", reason);
}

/// A private copy of the chosen file beside the store, removed with its journal files when the
/// restore ends. The checks and the swap read this copy, which nobody can change meanwhile, and
/// the chosen file itself is never written to.
class StagedCopy {
public:
    static std::expected<StagedCopy, std::string> make(const fs::path& backup, const fs::path& database) {
        const std::string name = backup.filename().string();
        const int from = ::open(backup.c_str(), O_RDONLY | O_CLOEXEC);
        if (from < 0)
            return std::unexpected(refusal(fmt::format("cannot read '{}': {}", name, util::errno_text(errno))));
        auto folder = util::create_private_folder(database.parent_path());
        fs::path path;
        const int to = folder ? util::create_sibling(database, 0600, path) : -1;
        if (to < 0) {
            const std::string error = folder ? util::errno_text(errno) : folder.error();
            ::close(from);
            return std::unexpected(refusal(fmt::format("cannot copy '{}': {}", name, error)));
        }
        StagedCopy staged(path);
        if (const int error = copy_and_close(from, to); error != 0)
            return std::unexpected(refusal(fmt::format("cannot copy '{}': {}", name, util::errno_text(error))));
        // A store copied by hand may hold its latest changes in the journal beside it: SQLite
        // reads it with the copy, and it is folded in before the checks.
        const fs::path journal = wal_path(backup);
        const int from_journal = ::open(journal.c_str(), O_RDONLY | O_CLOEXEC);
        if (from_journal < 0 && errno == ENOENT) return staged;
        const int to_journal =
            from_journal < 0 ? -1 : ::open(wal_path(path).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        const int error = to_journal < 0 ? errno : copy_and_close(from_journal, to_journal);
        if (to_journal < 0 && from_journal >= 0) ::close(from_journal);
        if (error != 0)
            return std::unexpected(refusal(
                fmt::format("cannot read '{}' beside it: {}", journal.filename().string(), util::errno_text(error))));
        return staged;
    }

    StagedCopy(StagedCopy&& other) noexcept : path_(std::exchange(other.path_, {})) {}
    StagedCopy& operator=(StagedCopy&&) = delete;
    ~StagedCopy() {
        if (path_.empty()) return;
        std::error_code ignored;
        for (const char* suffix : {"", "-journal", "-wal", "-shm"}) fs::remove(fs::path(path_) += suffix, ignored);
    }

    const fs::path& path() const { return path_; }
    /// The copy has been moved into place: nothing is left to remove.
    void forget() { path_.clear(); }

private:
    explicit StagedCopy(fs::path path) : path_(std::move(path)) {}

    /// Copies everything and closes both; 0, or the errno of the first failed read or write.
    static int copy_and_close(int from, int to) {
        std::vector<std::uint8_t> buffer(1 << 20);
        int error = 0;
        for (;;) {
            const ssize_t got = ::read(from, buffer.data(), buffer.size());
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) {
                error = got < 0 ? errno : 0;
                break;
            }
            if (!util::write_all(to, std::span(buffer.data(), static_cast<std::size_t>(got)))) {
                error = errno;
                break;
            }
        }
        ::close(from);
        if (::close(to) != 0 && error == 0) error = errno;
        return error;
    }

    fs::path path_;
};

/// The first thing the integrity check reports, without its "*** in database main ***" heading.
std::string first_finding(const std::string& report) {
    std::string_view rest = report;
    while (!rest.empty()) {
        const std::string_view line = rest.substr(0, rest.find('\n'));
        if (!line.starts_with("***")) return std::string(line);
        rest.remove_prefix(std::min(rest.size(), line.size() + 1));
    }
    return report;
}

std::expected<void, std::string> check_intact(Connection& copy, std::string_view name) {
    auto report = query_value<std::string>(copy, "PRAGMA integrity_check", "");
    if (!report) {
        // A file SQLite does not recognise at all fails here; a damaged one may too.
        if (copy.error_code() == SQLITE_NOTADB)
            return std::unexpected(refusal(fmt::format("'{}' is not a Moravelle backup", name)));
        return std::unexpected(refusal(fmt::format("'{}' is damaged ({})", name, copy.error_message())));
    }
    if (*report != "ok")
        return std::unexpected(refusal(fmt::format("'{}' is damaged ({})", name, first_finding(report->value_or("")))));
    return {};
}

std::expected<void, std::string> check_tables(Connection& copy, std::string_view name) {
    for (const std::string_view table : kStoreTables) {
        auto found =
            query_value<std::int64_t>(copy, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = ?1",
                                      "Failed to read the backup's tables", table);
        if (!found) return std::unexpected(refusal(found.error()));
        if (found->value_or(0) == 0)
            return std::unexpected(
                refusal(fmt::format("'{}' is not a Moravelle backup (it has no {} table)", name, table)));
    }
    return {};
}

/// Asked before anything else: a newer version may have changed the tables that the later
/// checks look for. A version that cannot be read is left to them.
std::expected<void, std::string> check_not_newer(Connection& copy, std::string_view name) {
    auto version = store_schema_version(copy);
    if (version && *version > kStoreSchemaVersion)
        return std::unexpected(refusal(fmt::format(
            "'{}' was made by a newer version of Moravelle (schema {}; this version reads up to schema {}). "
            "Update Moravelle, then restore it",
            name, *version, kStoreSchemaVersion)));
    return {};
}

std::expected<void, std::string> check_version_readable(Connection& copy, std::string_view name) {
    if (auto version = store_schema_version(copy); !version)
        return std::unexpected(refusal(fmt::format("'{}' cannot be read: {}", name, version.error())));
    return {};
}

/// Checks the copy and brings it to this build's schema. A sync run that was still running when
/// the backup was made is closed: nothing will finish it in the restored store.
std::expected<void, std::string> prepare_copy(Connection& copy, std::string_view name) {
    if (auto newer = check_not_newer(copy, name); !newer) return newer;
    if (auto intact = check_intact(copy, name); !intact) return intact;
    // Only this connection uses the copy: a rollback journal leaves no -wal or -shm behind.
    if (auto mode = copy.exec("PRAGMA journal_mode=DELETE", "Failed to prepare the backup"); !mode)
        return std::unexpected(refusal(mode.error()));
    if (auto tables = check_tables(copy, name); !tables) return tables;
    if (auto version = check_version_readable(copy, name); !version) return version;
    for (auto step : {ensure_store_schema, ensure_monitor_schema})
        if (auto migrated = step(copy); !migrated) return std::unexpected(refusal(migrated.error()));
    if (auto closed = close_copied_sync_runs(copy); !closed) return std::unexpected(refusal(closed.error()));
    return {};
}

/// A store that cannot be read has no sync running on it: the swap then says what is wrong.
std::expected<void, std::string> check_no_sync_running(Connection& store) {
    auto running = query_value<std::int64_t>(store, "SELECT COUNT(*) FROM sync_runs WHERE overall_status = 'running'",
                                             "Failed to read sync runs");
    if (running && running->value_or(0) > 0)
        return std::unexpected(refusal("a sync is running; try again when it has finished"));
    return {};
}

std::expected<std::int64_t, std::string> page_size(Connection& connection) {
    auto size = query_value<std::int64_t>(connection, "PRAGMA page_size", "Failed to read the page size");
    if (!size) return std::unexpected(size.error());
    return size->value_or(0);
}

/// Writes every page of the copy into the store in one write transaction. Other connections
/// keep their files open and read the old contents or the new ones; the store's own -wal and
/// -shm stay in use throughout, so no journal of one store is ever applied to the other.
std::expected<void, std::string> swap_contents(Connection& store, Connection& copy, const RestoreProgress& progress) {
    auto store_page = page_size(store);
    auto copy_page = page_size(copy);
    if (!store_page || !copy_page) return std::unexpected(!store_page ? store_page.error() : copy_page.error());
    // A store in write-ahead-log mode takes pages of its own size only.
    if (*store_page != *copy_page)
        if (auto resized =
                copy.exec(fmt::format("PRAGMA page_size = {}; VACUUM;", *store_page), "Failed to prepare the backup");
            !resized)
            return resized;

    sqlite3_backup* backup = sqlite3_backup_init(store.handle(), "main", copy.handle(), "main");
    if (backup == nullptr) return std::unexpected(store.error_message());
    // In steps, to tell how far it has come; the store's write transaction spans them all, so
    // other connections still see the old contents until the last step commits.
    constexpr int kPagesPerStep = 1024;
    int stepped = SQLITE_OK;
    while ((stepped = sqlite3_backup_step(backup, kPagesPerStep)) == SQLITE_OK) {
        const int total = sqlite3_backup_pagecount(backup);
        if (total > 0) progress(kSwapStart + (100 - kSwapStart) * (total - sqlite3_backup_remaining(backup)) / total);
    }
    sqlite3_backup_finish(backup);
    if (stepped != SQLITE_DONE) return std::unexpected(sqlite3_errstr(stepped));
    // The whole store now sits in the -wal; fold it back in while nobody reads. Another reader
    // only delays that to a later checkpoint.
    (void)store.exec("PRAGMA wal_checkpoint(TRUNCATE)", "");
    progress(100);
    return {};
}

bool same_file(const fs::path& a, const fs::path& b) {
    std::error_code error;
    return fs::equivalent(a, b, error) && !error;
}

/// The safety copy's path, or the refusal that ends the restore.
std::expected<std::optional<fs::path>, std::string> keep_current_data() {
    auto kept = keep_safety_copy("restore");
    if (!kept)
        return std::unexpected(
            refusal(fmt::format("the safety copy of the current data could not be written ({})", kept.error())));
    return kept;
}

/// A store file SQLite cannot read as a database. Nobody can be using it, so it is replaced as a
/// file rather than page by page, which it could not take. A store merely busy elsewhere is not
/// damaged: its users must go on seeing it.
bool is_damaged(const fs::path& database) {
    if (!file_exists(database)) return false;
    auto store = open_store_read_only();
    if (!store) return false;
    auto read = query_value<std::int64_t>(*store, "SELECT COUNT(*) FROM sqlite_master", "");
    const int code = store->error_code() & 0xff;
    return !read && (code == SQLITE_NOTADB || code == SQLITE_CORRUPT);
}

/// Puts the checked copy in place of a damaged store: its journal files go first, so that none
/// of them is ever read with the new file.
std::expected<void, std::string> replace_damaged_store(StagedCopy& staged, const fs::path& database) {
    for (const fs::path& journal : {wal_path(database), shm_path(database)}) {
        std::error_code error;
        fs::remove(journal, error);
        if (error) return std::unexpected(fmt::format("'{}': {}", journal.filename().string(), error.message()));
    }
    if (!util::flush_to_disk(staged.path()) || std::rename(staged.path().c_str(), database.c_str()) != 0)
        return std::unexpected(util::errno_text(errno));
    staged.forget();
    (void)util::flush_to_disk(database.parent_path());
    return {};
}

}  // namespace

std::expected<std::optional<fs::path>, std::string> restore_store(const fs::path& backup,
                                                                  const RestoreProgress& progress) {
    auto database = database_path();
    if (!database) return std::unexpected(refusal(database.error()));
    const std::string name = backup.filename().string();
    if (!backup.is_absolute())
        return std::unexpected(refusal(fmt::format("'{}' is not an absolute path", backup.string())));
    if (same_file(backup, *database))
        return std::unexpected(refusal(fmt::format("'{}' is the current data itself, not a backup", name)));

    const auto report = [&progress](int percent) {
        if (progress) progress(percent);
    };
    auto locked = RestoreLock::for_restore();
    if (!locked) return std::unexpected(refusal(locked.error()));
    // Declared before the connection to it, so that the connection closes first.
    auto staged = StagedCopy::make(backup, *database);
    if (!staged) return std::unexpected(staged.error());
    report(kCopied);
    std::optional<Connection> copy;
    if (auto opened = open_other_database(staged->path(), "Failed to open the backup"); opened)
        copy = std::move(*opened);
    else
        return std::unexpected(refusal(opened.error()));
    if (auto prepared = prepare_copy(*copy, name); !prepared) return std::unexpected(prepared.error());
    report(kChecked);

    if (is_damaged(*database)) {
        auto safety_copy = keep_current_data();
        if (!safety_copy) return safety_copy;
        copy.reset();
        if (auto replaced = replace_damaged_store(*staged, *database); !replaced)
            return std::unexpected(
                refusal(fmt::format("the damaged data could not be replaced ({})", replaced.error())));
        report(100);
        return safety_copy;
    }

    const bool had_store = file_exists(*database);
    auto store = open_store();
    if (!store) return std::unexpected(refusal(store.error()));
    if (auto idle = check_no_sync_running(*store); !idle) return std::unexpected(idle.error());
    auto safety_copy = had_store ? keep_current_data() : std::optional<fs::path>{};
    if (!safety_copy) return safety_copy;
    report(kSwapStart);
    if (auto swapped = swap_contents(*store, *copy, report); !swapped)
        return std::unexpected(refusal(fmt::format("the current data could not be replaced ({})", swapped.error())));
    return safety_copy;
}

}  // namespace db
