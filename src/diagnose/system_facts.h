#pragma once

#include <filesystem>
#include <string_view>

#include <nlohmann/json.hpp>

namespace diagnose {

/// The fields of an os-release file ("KEY=value" lines, values optionally quoted);
/// "unavailable" when it cannot be read.
nlohmann::ordered_json os_release(const std::filesystem::path& file);

/// The operating system (release file, kernel, architecture), the desktop session as its
/// environment names it, and the switches that tune the monitor link.
nlohmann::ordered_json system_facts();

}  // namespace diagnose
