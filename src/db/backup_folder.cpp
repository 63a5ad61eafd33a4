/*
 * Makes two kinds of copy of the store: a dated one each day and a safety copy on request. The
 * daily path checks for today's file, then the record, then whether the store has profiles, and
 * only then copies, rotates and saves the record. Both kinds go through write_backup, but only the
 * safety copy falls back to copying the raw files. The two share a name prefix, and
 * is_daily_backup tells them apart so that rotation passes over safety copies.
 */
#include "db/backup_folder.h"

#include <algorithm>
#include <cctype>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "db/automatic_backups.h"
#include "db/backup.h"
#include "db/location.h"
#include "db/private_files.h"
#include "db/statement.h"
#include "util/local_time.h"
#include "util/logging.h"
#include "util/posix_file.h"

namespace db {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kDailyPrefix = "moravelle-";
constexpr std::string_view kExtension = ".sqlite";

/// "moravelle-YYYY-MM-DD.sqlite": an automatic backup, which rotation may remove.
bool is_daily_backup(std::string_view name) {
    constexpr std::string_view kDate = "YYYY-MM-DD";
    // The length is fixed at 10 + 10 + 7 = 27 characters, as in "moravelle-2024-03-09.sqlite". A
    // safety copy's name is longer and fails here, and the substr below always has its ten
    // characters.
    if (name.size() != kDailyPrefix.size() + kDate.size() + kExtension.size() || !name.starts_with(kDailyPrefix) ||
        !name.ends_with(kExtension))
        return false;
    const std::string_view date = name.substr(kDailyPrefix.size(), kDate.size());
    // The pattern wants hyphens at positions 4 and 7 and digits elsewhere. The cast matters
    // because isdigit is undefined for negative char values.
    for (std::size_t i = 0; i < kDate.size(); ++i)
        if (kDate[i] == '-' ? date[i] != '-' : std::isdigit(static_cast<unsigned char>(date[i])) == 0) return false;
    return true;
}

std::expected<fs::path, std::string> created_backups_folder() {
    auto folder = backups_folder();
    if (!folder) return folder;
    if (auto created = util::create_private_folder(*folder); !created)
        return std::unexpected(fmt::format("Failed to create the backups folder: {}", created.error()));
    return folder;
}

/// Removes the oldest of the automatic backups this product recorded beyond the newest seven.
void remove_old_daily_backups(const fs::path& folder, AutomaticBackups& record) {
    // Only a recorded name that still reads as an automatic backup: the record is a file too.
    std::erase_if(record.files, [](const std::string& name) { return !is_daily_backup(name); });
    // The date in the name orders them.
    std::ranges::sort(record.files);
    // With eight names recorded, one pass removes the oldest and leaves seven.
    while (record.files.size() > kKeptDailyBackups) {
        const fs::path old = folder / record.files.front();
        std::error_code error;
        // A file that is already gone returns false without an error, so its name is still dropped
        // from the record. A real error stops the rotation with the name kept, and the next
        // successful daily backup tries it again.
        if (!fs::remove(old, error) && error) {
            util::logger(util::kLibTarget)->warn("Could not remove old backup {}: {}", old.string(), error.message());
            return;
        }
        record.files.erase(record.files.begin());
    }
}

// The table is looked for first because selecting from a missing people table would be an error,
// while a store without that table simply has no profiles.
std::expected<bool, std::string> has_profiles(Connection& store) {
    auto table =
        query_value<std::int64_t>(store, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = 'people'",
                                  "Failed to read profiles");
    if (!table) return std::unexpected(table.error());
    if (table->value_or(0) == 0) return false;
    auto person = query_value<std::int64_t>(store, "SELECT 1 FROM people LIMIT 1", "Failed to read profiles");
    if (!person) return std::unexpected(person.error());
    return person->has_value();
}

// Success does not always mean a copy was made: it also covers a store without profiles and a copy
// made by another connection. The record changes only after this call's own copy succeeds, which
// is how make_daily_backup tells the cases apart.
std::expected<void, std::string> try_daily_backup(Connection& store, const std::string& today,
                                                  AutomaticBackups& record) {
    auto folder = backups_folder();
    if (!folder) return std::unexpected(folder.error());
    const std::string name = fmt::format("{}{}{}", kDailyPrefix, today, kExtension);
    const fs::path target = *folder / name;
    auto worth_keeping = has_profiles(store);
    if (!worth_keeping) return std::unexpected(worth_keeping.error());
    if (!*worth_keeping) return {};
    if (auto created = created_backups_folder(); !created) return std::unexpected(created.error());
    auto written = write_backup(store, target, ExistingFile::keep);
    // Another connection may have made and recorded today's copy meanwhile.
    if (!written && file_exists(target)) return {};
    if (!written) return written;
    record.files.push_back(name);
    record.last_made_on = today;
    // The failure fields describe only what went wrong since the newest backup, so a new one
    // clears them.
    record.failed_on.reset();
    record.failure.reset();
    remove_old_daily_backups(*folder, record);
    return {};
}

/// The files of a store SQLite cannot read, copied as they are, so that nothing of it is lost.
std::expected<void, std::string> copy_files_as_they_are(const fs::path& database, const fs::path& target) {
    // In WAL mode recent commits may exist only in the -wal file, so it is copied under the name
    // SQLite expects beside the new database.
    for (const auto& [from, to] : {std::pair{database, target}, std::pair{wal_path(database), wal_path(target)}}) {
        std::error_code error;
        // Only a regular file holds anything SQLite would read.
        if (!fs::is_regular_file(from, error)) continue;
        if (fs::copy_file(from, to, error)) fs::permissions(to, fs::perms::owner_read | fs::perms::owner_write, error);
        // Either file failing removes both, so a database is not left behind without the log that
        // completes it.
        if (error) {
            std::error_code ignored;
            fs::remove(target, ignored);
            fs::remove(wal_path(target), ignored);
            return std::unexpected(error.message());
        }
    }
    return {};
}

}  // namespace

std::expected<fs::path, std::string> backups_folder() {
    auto folder = application_data_folder();
    if (!folder) return folder;
    return *folder / "backups";
}

void make_daily_backup(Connection& store) {
    auto folder = backups_folder();
    if (!folder) return;
    const std::string today = util::local_time_text("%Y-%m-%d");
    // Testing for the file first spares later connections of the day from reading the record or
    // querying the store.
    if (file_exists(*folder / fmt::format("{}{}{}", kDailyPrefix, today, kExtension))) return;
    AutomaticBackups record = read_automatic_backups();
    // A failure is not tried again on every connection the same day; tomorrow's copy tries again.
    if (record.failed_on == today) return;
    const auto made = try_daily_backup(store, today, record);
    if (!made) {
        util::logger(util::kLibTarget)->warn("Automatic backup failed: {}", made.error());
        record.failed_on = today;
        record.failure = made.error();
    }
    // An empty store skipped today leaves last_made_on at an older date or unset, so nothing is
    // written and a later connection today can still make the copy once a profile exists.
    if (!made || record.last_made_on == today)
        if (auto written = write_automatic_backups(record); !written)
            util::logger(util::kLibTarget)->warn("Could not record the automatic backup: {}", written.error());
}

std::expected<std::optional<fs::path>, std::string> keep_safety_copy(std::string_view occasion) {
    auto database = database_path();
    if (!database) return std::unexpected(database.error());
    auto store = open_store_read_only();
    // SQLite reads little of a file when opening it, so a damaged store usually gets past this
    // point and fails in write_backup instead.
    if (!store) {
        if (!file_exists(*database)) return std::optional<fs::path>{};
        return std::unexpected(store.error());
    }
    auto folder = created_backups_folder();
    if (!folder) return std::unexpected(folder.error());

    const std::string stem =
        fmt::format("{}before-{}-{}", kDailyPrefix, occasion, util::local_time_text("%Y-%m-%d-%H%M%S"));
    fs::path target = *folder / fmt::format("{}{}", stem, kExtension);
    // A second copy within the same second gets "-2" before the extension, the next "-3".
    for (int n = 2; file_exists(target); ++n) target = *folder / fmt::format("{}-{}{}", stem, n, kExtension);

    auto copied = write_backup(*store, target, ExistingFile::keep);
    // The raw files are tried only after SQLite's copy fails. If they fail too, the first error is
    // the one returned.
    if (!copied && !copy_files_as_they_are(*database, target)) return std::unexpected(copied.error());
    return std::optional<fs::path>(target);
}

}  // namespace db
