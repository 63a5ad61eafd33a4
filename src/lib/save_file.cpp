#include "lib/save_file.h"

#include <string>

#include <fmt/format.h>

#include "db/location.h"
#include "util/posix_file.h"
#include "util/replace_file.h"

namespace lib {

namespace fs = std::filesystem;

fs::path target_path(const fs::path& chosen, std::string_view default_extension) {
    if (chosen.has_extension()) return chosen;
    fs::path target = chosen;
    target += default_extension;
    return target;
}

CommandResult save_chosen_file(const std::optional<fs::path>& chosen, std::span<const std::uint8_t> bytes,
                               const SaveKind& kind) {
    nlohmann::ordered_json answer;
    if (!chosen) {
        answer["saved"] = false;
        answer["path"] = nullptr;
        return answer;
    }
    const fs::path target = target_path(*chosen, kind.default_extension);
    if (db::is_store_file(target))
        return std::unexpected(fmt::format("{}: {}", kind.failure, db::own_data_file(target)));
    if (auto written = util::replace_file(target, bytes, kind.new_file_mode); !written)
        return std::unexpected(fmt::format("{}: {}", kind.failure, written.error()));
    answer["saved"] = true;
    answer["path"] = util::display_path(target);
    return answer;
}

}  // namespace lib
