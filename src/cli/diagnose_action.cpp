/*
 * Lists the archive's contents, builds the archive in memory, writes it to disk and turns each
 * outcome into an exit status.
 */
#include "cli/diagnose_action.h"

#include <fmt/format.h>

#include "cli/console.h"
#include "diagnose/bundle.h"
#include "lib/core.h"
#include "lib/diagnostics_commands.h"
#include "util/replace_file.h"

namespace cli {

int diagnose(lib::Core& core, const DiagnoseRequest& request) {
    print_line("The archive holds:");
    for (const diagnose::ContentItem& item : diagnose::contents(lib::diagnostics_logs_folder(), request.dump_ble_id))
        print_line(fmt::format("  {}: {}", item.name, item.description));
    print_line(diagnose::kNotIncluded);

    auto archive = lib::make_diagnostics(core.link(), request.dump_ble_id);
    if (!archive) return report_error(archive.error());
    const std::filesystem::path target = request.out.value_or(archive->file_name);
    // Owner-only, like the data folder it describes.
    if (auto written = util::replace_file(target, archive->bytes, 0600); !written)
        return report_error(fmt::format("Failed to save diagnostics: {}", written.error()));
    print_line(fmt::format("Diagnostics saved to {}", target.string()));
    // Checked after the save, so the user has the file even though the command then fails. Reading
    // *request.dump_ble_id below relies on dump_error being set only when a dump was requested.
    if (archive->dump_error)
        return report_error(fmt::format("The characteristic dump of '{}' failed, so the archive holds none: {}",
                                        *request.dump_ble_id, *archive->dump_error));
    return kOk;
}

}  // namespace cli
