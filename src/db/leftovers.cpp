/*
 * Deletes half-written copies from the data folder and the backups folder, recognising them by
 * file name. It resolves both folders, takes the restore lock and only then looks into them,
 * because a copy still being written has the same kind of name as an abandoned one.
 */
#include "db/leftovers.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "db/backup_folder.h"
#include "db/location.h"
#include "db/restore_lock.h"
#include "util/logging.h"

namespace db {
namespace {

namespace fs = std::filesystem;

/// ".{name}.{8 hex digits}.part", as `util::create_sibling` names them, or one of its journals.
bool is_interrupted_copy(std::string_view name) {
    for (const std::string_view journal : {"-journal", "-wal", "-shm"})
        if (name.ends_with(journal)) {
            // Without its ending, a journal is judged by the name of its copy.
            name.remove_suffix(journal.size());
            break;
        }
    constexpr std::string_view kPart = ".part";
    constexpr std::size_t kRandom = 8;
    // The shortest match is 16 characters, such as ".a.0123abcd.part"; checking this first keeps
    // the positions below inside the name.
    if (!name.starts_with('.') || !name.ends_with(kPart) || name.size() < 1 + 1 + kRandom + kPart.size() + 1)
        return false;
    const std::string_view random = name.substr(name.size() - kPart.size() - kRandom, kRandom);
    return name[name.size() - kPart.size() - kRandom - 1] == '.' &&
           std::ranges::all_of(random, [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; });
}

void remove_in(const fs::path& folder) {
    std::error_code error;
    // A folder that cannot be opened, such as one not created yet, sets `error` and ends the loop
    // before it starts.
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
        if (!entry->is_regular_file(error) || !is_interrupted_copy(entry->path().filename().string())) continue;
        // False without an error means that the file was already gone, which needs no log line.
        std::error_code removed;
        if (fs::remove(entry->path(), removed))
            util::logger(util::kLibTarget)->info("Removed an interrupted copy: {}", entry->path().string());
        else if (removed)
            util::logger(util::kLibTarget)
                ->warn("Could not remove the interrupted copy {}: {}", entry->path().string(), removed.message());
    }
}

}  // namespace

void remove_interrupted_copies() {
    auto folder = application_data_folder();
    auto backups = backups_folder();
    if (!folder || !backups || !file_exists(*folder)) return;
    const auto alone = RestoreLock::for_restore();
    if (!alone) return;
    remove_in(*folder);
    remove_in(*backups);
}

}  // namespace db
