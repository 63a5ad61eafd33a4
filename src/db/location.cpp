/*
 * Builds the paths of the application's files from environment variables and tells whether a given
 * path is one of the database's own files. Nothing is cached or created here: each call that needs
 * the data folder reads the environment again, and a missing home directory travels up as an error
 * to the database and logs paths.
 */
#include "db/location.h"

#include <cstdlib>
#include <optional>
#include <system_error>

namespace db {
namespace {

constexpr const char* kFolder = "Moravelle";
constexpr const char* kFile = "moravelle.sqlite";

std::optional<std::filesystem::path> env_path(const char* name) {
    const char* value = std::getenv(name);
    // An empty variable counts as unset; otherwise the data folder would become a relative path.
    if (value == nullptr || *value == '\0') return std::nullopt;
    return std::filesystem::path(value);
}

std::optional<std::filesystem::path> data_home() {
#ifdef __APPLE__
    auto home = env_path("HOME");
    if (!home) return std::nullopt;
    return *home / "Library" / "Application Support";
#else
    // The XDG rules ignore a relative XDG_DATA_HOME.
    if (auto xdg = env_path("XDG_DATA_HOME"); xdg && xdg->is_absolute()) return xdg;
    auto home = env_path("HOME");
    if (!home) return std::nullopt;
    return *home / ".local" / "share";
#endif
}

std::filesystem::path with_suffix(const std::filesystem::path& database, const char* suffix) {
    std::filesystem::path result = database;
    // `+=` joins the text directly; `/` would make the suffix a file inside a folder.
    result += suffix;
    return result;
}

}  // namespace

std::expected<std::filesystem::path, std::string> application_data_folder() {
    auto base = data_home();
    if (!base) return std::unexpected("Cannot determine home directory");
    return *base / kFolder;
}

std::expected<std::filesystem::path, std::string> database_path() {
    auto folder = application_data_folder();
    if (!folder) return std::unexpected(folder.error());
    return *folder / kFile;
}

std::expected<std::filesystem::path, std::string> logs_folder() {
    auto folder = application_data_folder();
    if (!folder) return std::unexpected(folder.error());
    return *folder / "logs";
}

std::filesystem::path wal_path(const std::filesystem::path& database) { return with_suffix(database, "-wal"); }
std::filesystem::path shm_path(const std::filesystem::path& database) { return with_suffix(database, "-shm"); }

bool is_store_file(const std::filesystem::path& path) {
    auto database = database_path();
    if (!database) return false;
    std::error_code error;
    for (const std::filesystem::path& file : {*database, wal_path(*database), shm_path(*database)}) {
        // Sees through links and other spellings, but can only match a file that exists.
        if (std::filesystem::equivalent(path, file, error)) return true;
        // For a file not created yet, the names must match and both parents must be the same
        // folder, so a -wal path through a linked folder is still recognised.
        if (path.filename() == file.filename() &&
            std::filesystem::equivalent(path.parent_path(), file.parent_path(), error))
            return true;
    }
    return false;
}

std::string own_data_file(const std::filesystem::path& path) {
    return "'" + path.string() + "' is Moravelle's own data file; choose another name";
}

bool file_exists(const std::filesystem::path& path) {
    std::error_code error;
    // Follows links, so a link whose target is gone counts as missing.
    const auto status = std::filesystem::status(path, error);
    return !error && status.type() != std::filesystem::file_type::not_found;
}

}  // namespace db
