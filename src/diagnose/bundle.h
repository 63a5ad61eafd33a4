#pragma once

// The diagnostics archive a user sends when a monitor misbehaves: what it will hold, and
// making it.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "diagnose/summary.h"

namespace monitor_link {
class Link;
}  // namespace monitor_link

namespace diagnose {

/// One file of the archive, named as inside it, with what it holds in the user's words.
struct ContentItem {
    std::string name;
    std::string description;
};

/// What no archive holds, said next to its contents wherever they are listed.
inline constexpr std::string_view kNotIncluded =
    "Not included: readings, names, notes and pairing keys. People appear as \"person 1\", \"person 2\".";

/// The files an archive made now would hold: the summary, each log file in `logs_folder`
/// with its size, and the characteristic dump when one is asked for.
std::vector<ContentItem> contents(const std::filesystem::path& logs_folder,
                                  const std::optional<std::string>& dump_ble_id);

struct Request {
    Application application;
    std::filesystem::path logs_folder;
    std::optional<std::string> dump_ble_id;  // the monitor whose characteristics to dump
};

struct Archive {
    std::string file_name;  // "moravelle-diagnostics-{local date}-{time}.tar.gz"
    std::vector<std::uint8_t> bytes;
    /// Why the asked-for dump is missing; the archive is whole without it.
    std::optional<std::string> dump_error;
};

/// The gzip-compressed tar of one folder named like the file: summary.json, logs/ and, when
/// asked for, char-dump.json. Fails only when the archive itself cannot be made.
std::expected<Archive, std::string> build_archive(monitor_link::Link& link, const Request& request);

}  // namespace diagnose
