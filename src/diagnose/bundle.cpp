/*
 * Lists and builds the diagnostics archive. Building opens the store read-only, derives from it
 * the names to hide, takes the characteristic dump if one is asked for, then gathers summary, logs
 * and dump in memory and packs them. Each text passes through the same redaction before it joins
 * the file list, so a person has one alias throughout. A store or dump that fails does not stop
 * the archive; only a packing failure does.
 */
#include "diagnose/bundle.h"

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <system_error>

#include <fmt/chrono.h>
#include <fmt/format.h>

#include "db/connection.h"
#include "diagnose/tar_gz.h"
#include "monitor_link/link.h"
#include "omron/dump/char_dump.h"
#include "util/log_file.h"

namespace diagnose {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kSummaryFile = "summary.json";
constexpr std::string_view kDumpFile = "char-dump.json";

// Shared by the listing and the archive, so that both show a log under the same name.
std::string log_entry(const fs::path& file) { return fmt::format("logs/{}", file.filename().string()); }

std::string size_text(std::uintmax_t bytes) {
    if (bytes < 1024) return fmt::format("{} bytes", bytes);
    // Rounds up, so 1025 bytes reads "2 KB", and a file just short of a megabyte reads "1024 KB".
    if (bytes < 1024 * 1024) return fmt::format("{} KB", (bytes + 1023) / 1024);
    return fmt::format("{:.1f} MB", static_cast<double>(bytes) / (1024.0 * 1024.0));
}

// Cuts at the first dot left in the stem: "varnolite.1.log" has the stem "varnolite.1" and gives
// "varnolite". A stem without a dot is kept whole.
std::string program_of(const fs::path& file) {
    const std::string stem = file.stem().string();
    // Rotated files carry their number: "varnolite.1".
    std::string program = stem.substr(0, stem.find('.'));
    if (program == "moravelle") return "the Moravelle window";
    if (program == "varnolite") return "varnolite";
    return program;
}

// A file that cannot be opened reads as empty, so it takes its place in the archive without
// content.
std::string read_file(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

std::string home_folder() {
    const char* home = std::getenv("HOME");
    return home != nullptr ? home : "";
}

Redaction redaction_of(std::expected<db::Connection, std::string>& store) {
    if (store)
        if (auto redaction = redaction_for_store(*store, home_folder())) return std::move(*redaction);
    // Without the people's names only the home folder can be hidden; nothing else names them.
    return Redaction({}, home_folder());
}

}  // namespace

std::vector<ContentItem> contents(const fs::path& logs_folder, const std::optional<std::string>& dump_ble_id) {
    std::vector<ContentItem> items{{
        std::string(kSummaryFile),
        "Moravelle's version and build, the operating system and desktop session, the Bluetooth stack "
        "(BlueZ version, adapters, the backend in use), the paired monitors (model, protocol, last seen) and "
        "the last 20 sync runs with their steps, error codes, messages and durations.",
    }};
    for (const fs::path& file : util::log_files(logs_folder)) {
        std::error_code error;
        // The error_code overload does not throw, so a log removed since it was listed shows "size
        // unknown" instead of ending the listing.
        const auto size = fs::file_size(file, error);
        items.push_back({log_entry(file), fmt::format("The diagnostics log of {} ({}).", program_of(file),
                                                      error ? "size unknown" : size_text(size))});
    }
    if (dump_ble_id)
        items.push_back({std::string(kDumpFile),
                         fmt::format("The Bluetooth services and characteristics of monitor {}.", *dump_ble_id)});
    return items;
}

std::expected<Archive, std::string> build_archive(monitor_link::Link& link, const Request& request) {
    // One moment serves both the folder name and the time handed to the tar writer.
    const std::time_t now = std::time(nullptr);
    Archive archive;
    const std::string folder = fmt::format("moravelle-diagnostics-{:%Y%m%d-%H%M%S}", fmt::localtime(now));
    archive.file_name = folder + ".tar.gz";

    auto store = db::open_store_read_only();
    const Redaction redaction = redaction_of(store);

    // Stays empty both when no dump was asked for and when it failed; dump_error tells the two
    // apart.
    std::optional<nlohmann::ordered_json> dump;
    if (request.dump_ble_id) {
        auto dumped = omron::debug_dump_chars(link, *request.dump_ble_id);
        if (dumped)
            dump = omron::to_json(*dumped);
        else
            archive.dump_error = dumped.error();
    }

    nlohmann::ordered_json summary =
        build_summary(request.application, link.central().stack_report(), store, redaction);
    if (request.dump_ble_id)
        summary["char_dump"] = {{"ble_id", *request.dump_ble_id},
                                {"result", archive.dump_error ? *archive.dump_error : std::string(kDumpFile)}};
    // Comes after the dump's result is added, so that an error text placed there is redacted too.
    redaction.apply_to(summary);

    std::vector<ArchiveFile> files{{fmt::format("{}/{}", folder, kSummaryFile), summary.dump(2) + "\n"}};
    // Logs are redacted as plain text, whereas the summary and the dump are redacted value by
    // value before they are written out, which leaves their keys as they are.
    for (const fs::path& file : util::log_files(request.logs_folder))
        files.push_back({fmt::format("{}/{}", folder, log_entry(file)), redaction.apply(read_file(file))});
    if (dump) {
        redaction.apply_to(*dump);
        files.push_back({fmt::format("{}/{}", folder, kDumpFile), dump->dump(2) + "\n"});
    }

    auto bytes = tar_gz(files, now);
    if (!bytes) return std::unexpected(bytes.error());
    archive.bytes = std::move(*bytes);
    return archive;
}

}  // namespace diagnose
