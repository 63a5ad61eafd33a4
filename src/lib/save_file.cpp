#include "lib/save_file.h"

#include <fmt/format.h>

namespace lib {

namespace fs = std::filesystem;

fs::path target_path(const fs::path& chosen, std::string_view extension) {
    if (chosen.has_extension()) return chosen;
    fs::path target = chosen;
    target += fmt::format(".{}", extension);
    return target;
}

}  // namespace lib
