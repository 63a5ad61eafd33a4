/*
 * Connects the page's backup and restore commands to the database functions that do the work.
 * Saving and restoring share one pattern: a path in the arguments is used directly, otherwise the
 * window's dialog asks for one, and without a dialog the command fails. Cancelling a dialog is an
 * ordinary answer with false and null, not an error. A restore reports its percentage to a shared
 * progress board, which another command reads.
 */
#include "lib/backup_commands.h"

#include <filesystem>
#include <optional>

#include <fmt/format.h>

#include "db/automatic_backups.h"
#include "db/backup.h"
#include "db/backup_folder.h"
#include "db/location.h"
#include "db/restore.h"
#include "lib/open_dialog.h"
#include "lib/restore_progress.h"
#include "lib/save_dialog.h"
#include "lib/save_file.h"
#include "util/local_time.h"
#include "util/posix_file.h"

namespace lib {
namespace {

namespace fs = std::filesystem;

constexpr const char* kNoDialog = "Choosing files is not available in the dev server: give the file's path.";
constexpr const char* kFilterName = "Moravelle backup";
// Written without the dot, as the dialog filter takes it; the dot is added where a file name is
// built.
constexpr const char* kExtension = "sqlite";

nlohmann::ordered_json shown(const std::optional<fs::path>& path) {
    return path ? nlohmann::ordered_json(util::display_path(*path)) : nlohmann::ordered_json(nullptr);
}

/// The `saved` / `path` record of the commands that save a file.
nlohmann::ordered_json saved_record(const std::optional<fs::path>& saved) {
    return {{"saved", saved.has_value()}, {"path", shown(saved)}};
}

// The backup path decides "restored", so an empty one is passed only when the user cancelled.
nlohmann::ordered_json restored_record(const std::optional<fs::path>& backup,
                                       const std::optional<fs::path>& safety_copy) {
    return {{"restored", backup.has_value()}, {"path", shown(backup)}, {"safety_copy", shown(safety_copy)}};
}

}  // namespace

CommandResult backup_store(const Args& args, Services& services) {
    if (auto path = args.optional_text("path")) {
        // Nobody was asked about replacing a file here, so an existing one is kept.
        if (auto written = db::backup_store(*path, db::ExistingFile::keep); !written)
            return std::unexpected(written.error());
        return saved_record(fs::path(*path));
    }
    if (services.save_dialog == nullptr) return std::unexpected(kNoDialog);
    const auto chosen = services.save_dialog->ask_save_path({
        .title = "Back Up Moravelle Data",
        .filter_name = kFilterName,
        .filter_extension = kExtension,
        .suggested_name = fmt::format("moravelle-backup-{}.{}", util::local_time_text("%Y-%m-%d"), kExtension),
    });
    if (!chosen) return saved_record(std::nullopt);
    // The target carries both the final path and how to treat a file already there. The answer
    // reports this path, not the one chosen in the dialog.
    const SaveTarget target = save_target(*chosen, fmt::format(".{}", kExtension));
    if (auto written = db::backup_store(target.path, target.existing); !written)
        return std::unexpected(written.error());
    return saved_record(target.path);
}

// The record is read anew on each call. A failed backup is part of the answer, not a failure of
// this command.
CommandResult automatic_backup_status(const Args& /*args*/, Services& /*services*/) {
    const db::AutomaticBackups record = db::read_automatic_backups();
    const auto text = [](const std::optional<std::string>& value) {
        return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
    };
    return nlohmann::ordered_json{
        {"last_made_on", text(record.last_made_on)},
        {"failed_on", text(record.failed_on)},
        {"failure", text(record.failure)},
    };
}

// Null covers both a missing board and a board with no percentage set.
CommandResult get_restore_progress(const Args& /*args*/, Services& services) {
    const auto percent = services.restore_progress != nullptr ? services.restore_progress->percent() : std::nullopt;
    return nlohmann::ordered_json{{"percent", percent ? nlohmann::ordered_json(*percent) : nullptr}};
}

CommandResult restore_store(const Args& args, Services& services) {
    std::optional<fs::path> backup = args.optional_text("path");
    if (!backup) {
        if (services.open_dialog == nullptr) return std::unexpected(kNoDialog);
        // The automatic backups and safety copies are where a restore most often starts.
        auto folder = db::backups_folder();
        // The backups folder is offered only if it could be determined and exists; otherwise the
        // dialog is given no starting folder.
        backup = services.open_dialog->ask_open_path({
            .title = "Restore Moravelle Data from a Backup",
            .filter_name = kFilterName,
            .filter_extension = kExtension,
            .folder = folder && db::file_exists(*folder) ? std::optional(*folder) : std::nullopt,
        });
        if (!backup) return restored_record(std::nullopt, std::nullopt);
    }
    RestoreProgress* board = services.restore_progress;
    // The callback captures the pointer by value and checks it, so a restore also works without a
    // board.
    auto safety_copy = db::restore_store(*backup, [board](int percent) {
        if (board != nullptr) board->set(percent);
    });
    // Cleared before the result is examined, so that a failed restore does not leave its last
    // percentage showing as if it were still running.
    if (board != nullptr) board->clear();
    if (!safety_copy) return std::unexpected(safety_copy.error());
    return restored_record(backup, *safety_copy);
}

}  // namespace lib
