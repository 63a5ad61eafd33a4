#include "lib/save_file.h"

#include <memory>
#include <string>

#include <fmt/format.h>
#include <glib.h>

#include "util/replace_file.h"

namespace lib {
namespace {

namespace fs = std::filesystem;

std::string display_form(const fs::path& path) {
    const std::unique_ptr<gchar, decltype(&g_free)> name(g_filename_display_name(path.c_str()), g_free);
    return name.get();
}

}  // namespace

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
    if (auto written = util::replace_file(target, bytes, kind.new_file_mode); !written)
        return std::unexpected(fmt::format("{}: {}", kind.failure, written.error()));
    answer["saved"] = true;
    answer["path"] = display_form(target);
    return answer;
}

}  // namespace lib
