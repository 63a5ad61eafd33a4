/*
 * Writes bytes to the path a save dialog returned and answers the `saved` / `path` record.
 * `save_target` settles the final name and whether an existing file may be replaced, and
 * `save_chosen_file` checks that target before `replace_file` writes it.
 */
#include "lib/save_file.h"

#include <string>

#include <fmt/format.h>

#include "db/location.h"
#include "util/posix_file.h"
#include "util/replace_file.h"

namespace lib {

namespace fs = std::filesystem;

SaveTarget save_target(const fs::path& chosen, std::string_view default_extension) {
    // Here the extension includes its dot: "report" with ".pdf" becomes "report.pdf".
    if (chosen.has_extension()) return {chosen, util::ExistingFile::replace};
    fs::path target = chosen;
    target += default_extension;
    // The dialog asked before replacing the name the user typed, not the one with the extension.
    return {target, util::ExistingFile::keep};
}

CommandResult save_chosen_file(const std::optional<fs::path>& chosen, std::span<const std::uint8_t> bytes,
                               const SaveKind& kind) {
    nlohmann::ordered_json answer;
    if (!chosen) {
        answer["saved"] = false;
        answer["path"] = nullptr;
        return answer;
    }
    const SaveTarget target = save_target(*chosen, kind.default_extension);
    // Tested on the completed name, because adding the extension may be what makes it one of the
    // store's files.
    if (db::is_store_file(target.path))
        return std::unexpected(fmt::format("{}: {}", kind.failure, db::own_data_file(target.path)));
    // Gives a clear message early; `replace_file` receives the same `keep` rule, for a file that
    // appears after this check.
    if (target.existing == util::ExistingFile::keep && db::file_exists(target.path))
        return std::unexpected(fmt::format("{}: '{}' already exists", kind.failure, target.path.string()));
    // The system's words say why; the path says where.
    if (auto written = util::replace_file(target.path, bytes, kind.new_file_mode, target.existing); !written)
        return std::unexpected(
            fmt::format("{} '{}': {}", kind.failure, util::display_path(target.path), written.error()));
    answer["saved"] = true;
    answer["path"] = util::display_path(target.path);
    return answer;
}

}  // namespace lib
