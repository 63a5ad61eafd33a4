/*
 * Loads and saves the automatic backup record as one JSON object in the data folder. Reading is
 * lenient: a member of the wrong type is dropped and the rest is kept. Writing replaces the whole
 * file, so a caller changes the record it has read and hands all of it back.
 */
#include "db/automatic_backups.h"

#include <fstream>
#include <iterator>
#include <span>

#include <nlohmann/json.hpp>

#include "db/location.h"
#include "util/replace_file.h"

namespace db {
namespace {

namespace fs = std::filesystem;

std::expected<fs::path, std::string> record_path() {
    auto folder = application_data_folder();
    if (!folder) return folder;
    return *folder / "automatic-backups.json";
}

std::optional<std::string> text_member(const nlohmann::json& json, const char* name) {
    const auto found = json.find(name);
    if (found == json.end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
}

// Absent text is written as null, which text_member reads back as absent because it is not a
// string.
nlohmann::json optional_text(const std::optional<std::string>& text) {
    return text ? nlohmann::json(*text) : nlohmann::json(nullptr);
}

}  // namespace

AutomaticBackups read_automatic_backups() {
    AutomaticBackups record;
    auto path = record_path();
    if (!path) return record;
    std::ifstream in(*path, std::ios::binary);
    // With exceptions off, a parse failure gives a discarded value, which is not an object. A file
    // that cannot be opened reads as empty text and ends the same way.
    const auto json = nlohmann::json::parse(std::istreambuf_iterator<char>(in), {}, nullptr, false);
    if (!json.is_object()) return record;
    if (const auto files = json.find("files"); files != json.end() && files->is_array())
        for (const auto& name : *files)
            if (name.is_string()) record.files.push_back(name.get<std::string>());
    record.last_made_on = text_member(json, "last_made_on");
    record.failed_on = text_member(json, "failed_on");
    record.failure = text_member(json, "failure");
    return record;
}

std::expected<void, std::string> write_automatic_backups(const AutomaticBackups& record) {
    auto path = record_path();
    if (!path) return std::unexpected(path.error());
    const std::string text = nlohmann::json{{"files", record.files},
                                            {"last_made_on", optional_text(record.last_made_on)},
                                            {"failed_on", optional_text(record.failed_on)},
                                            {"failure", optional_text(record.failure)}}
                                 .dump(2);
    // Mode 0600 keeps the record readable and writable by its owner alone.
    return util::replace_file(*path, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), 0600);
}

}  // namespace db
