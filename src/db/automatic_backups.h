#pragma once

// The product's own record of its automatic backups ("automatic-backups.json" in the data
// folder): which files in `backups/` it made, so that rotation never takes a file of the user's
// that happens to carry such a name, and how the last attempt went, for Settings.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace db {

struct AutomaticBackups {
    std::vector<std::string> files;           // names in `backups/`, oldest first
    std::optional<std::string> last_made_on;  // the local date of the newest, "YYYY-MM-DD"
    std::optional<std::string> failed_on;     // the local date of a failure since then
    std::optional<std::string> failure;       // and what went wrong
};

/// The record as it stands; a missing or unreadable record is an empty one, so that nothing
/// is taken for an automatic backup on a guess.
AutomaticBackups read_automatic_backups();

/// Replaces the record whole.
std::expected<void, std::string> write_automatic_backups(const AutomaticBackups& record);

}  // namespace db
