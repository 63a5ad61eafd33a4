/*
 * Completes a chosen path that lacks an extension and builds the `saved` / `path` record, whose
 * path is null when nothing was saved.
 */
#include "lib/save_dialog.h"

#include "util/text.h"

namespace lib {

std::filesystem::path with_default_extension(const std::filesystem::path& chosen, std::string_view extension) {
    // `extension` comes without its dot: "report" with "pdf" gives "report.pdf", while "report.v2"
    // stays, since ".v2" already counts as an extension.
    if (chosen.has_extension()) return chosen;
    std::filesystem::path target = chosen;
    target += ".";
    target += extension;
    return target;
}

nlohmann::ordered_json saved_record(const std::optional<std::filesystem::path>& saved) {
    return {{"saved", saved.has_value()},
            {"path", saved ? nlohmann::ordered_json(util::display_path(*saved)) : nullptr}};
}

}  // namespace lib
