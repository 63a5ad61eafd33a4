#pragma once

// varnolite's commands over the local store. Each returns the process's exit status.

#include <cstdint>
#include <optional>
#include <string>

namespace lib {
class Core;
}

namespace cli {

int init_database(lib::Core& core);
/// A consistent copy of the database in `file`, which must not exist yet.
int backup_database(lib::Core& core, const std::string& file);
/// Replaces the database with the backup in `file`, keeping the current data in the backups folder.
int restore_database(lib::Core& core, const std::string& file);
int list_people(lib::Core& core, bool json);
int add_person(lib::Core& core, const std::string& name);

struct ExportRequest {
    std::string person;
    std::optional<std::int64_t> days;  // absent: the whole history
    std::string format = "csv";        // or "json"
};

/// The person's readings, oldest first, on standard output.
int export_readings(lib::Core& core, const ExportRequest& request);

struct ImportRequest {
    std::string person;
    std::string file;
    bool dry_run = false;
};

/// Stores a CSV file's new readings as entered by hand, all or nothing; a dry run only reports
/// what would happen.
int import_readings(lib::Core& core, const ImportRequest& request);

}  // namespace cli
