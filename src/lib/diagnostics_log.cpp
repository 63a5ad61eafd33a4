#include "lib/diagnostics_log.h"

#include <unistd.h>

#include <expected>
#include <string>

#include <fmt/format.h>

#include "db/location.h"
#include "lib/app_settings.h"
#include "util/logging.h"
#include "util/posix_file.h"

namespace lib {
namespace {

std::expected<std::unique_ptr<util::LogFile>, std::string> open_in_data_folder(std::string_view program) {
    auto folder = db::logs_folder();
    if (!folder) return std::unexpected(folder.error());
    // The data folder holds health data: made private here when the log is the first to need it.
    if (auto created = util::create_private_folder(folder->parent_path()); !created)
        return std::unexpected(created.error());
    return util::LogFile::open(*folder, program);
}

}  // namespace

std::unique_ptr<util::LogFile> open_diagnostics_log(std::string_view program) {
    auto opened = open_in_data_folder(program);
    if (!opened) {
        util::logger(util::kLibTarget)->warn("No diagnostics log: {}", opened.error());
        return nullptr;
    }
    (*opened)->note(fmt::format("{} {} started, process {}", program, settings::version, ::getpid()));
    return std::move(*opened);
}

}  // namespace lib
