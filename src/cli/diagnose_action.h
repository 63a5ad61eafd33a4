#pragma once

// varnolite diagnose: the diagnostics archive a user sends when a monitor misbehaves.

#include <filesystem>
#include <optional>
#include <string>

namespace lib {
class Core;
}

namespace cli {

struct DiagnoseRequest {
    std::optional<std::filesystem::path> out;  // absent: the archive's own name, in this folder
    std::optional<std::string> dump_ble_id;    // the monitor whose characteristics to add
};

/// Lists what the archive holds and writes it. A failed dump still writes the archive without
/// it, and fails.
int diagnose(lib::Core& core, const DiagnoseRequest& request);

}  // namespace cli
