/*
 * Keeps a program's rotating log file and ties its use to the life of an object. Opening makes the
 * private folder, then a rotating sink whose file handlers hold the mode at 0600, then the object,
 * whose constructor adds the sink to the diagnostics loggers and whose destructor takes it away.
 * Notes bypass those loggers and go straight to the same sink.
 */
#include "util/log_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <system_error>

#include <fmt/format.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/rotating_file_sink.h>

#include "util/logging.h"
#include "util/posix_file.h"

namespace util {
namespace {

namespace fs = std::filesystem;

spdlog::file_event_handlers private_file_handlers() {
    spdlog::file_event_handlers handlers;
    // Created 0600 before the library opens it, so no other user ever sees a line.
    handlers.before_open = [](const spdlog::filename_t& name) {
        // O_EXCL makes this act only on a missing file; for an existing one the open fails, which
        // is expected and leaves the file as it was.
        if (const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600); fd >= 0) ::close(fd);
    };
    // A file an earlier version left readable is narrowed.
    handlers.after_open = [](const spdlog::filename_t&, std::FILE* file) { ::fchmod(::fileno(file), 0600); };
    return handlers;
}

}  // namespace

std::expected<std::unique_ptr<LogFile>, std::string> LogFile::open(const fs::path& folder, std::string_view program,
                                                                   LogFileLimits limits) {
    if (auto created = create_private_folder(folder); !created)
        return std::unexpected(fmt::format("Cannot create the log folder {}: {}", folder.string(), created.error()));
    const fs::path file = folder / fmt::format("{}.log", program);
    std::shared_ptr<spdlog::sinks::sink> sink;
    try {
        sink = std::make_shared<spdlog::sinks::rotating_file_sink_mt>(
            file.string(), limits.file_bytes, limits.rotated_files, false, private_file_handlers());
    } catch (const spdlog::spdlog_ex& error) {
        return std::unexpected(fmt::format("Cannot open the log file {}: {}", file.string(), error.what()));
    }
    // UTC, as the database's own times are, so that lines and sync runs line up.
    sink->set_formatter(std::make_unique<spdlog::pattern_formatter>("%Y-%m-%dT%H:%M:%S.%eZ [%n] [%l] [thread %t] %v",
                                                                    spdlog::pattern_time_type::utc));
    return std::make_unique<LogFile>(std::string(program), std::move(sink));
}

LogFile::LogFile(std::string program, std::shared_ptr<spdlog::sinks::sink> sink)
    : program_(std::move(program)), sink_(std::move(sink)) {
    add_diagnostics_sink(sink_);
}

LogFile::~LogFile() { remove_diagnostics_sink(sink_); }

void LogFile::note(std::string_view text) {
    // A logger built for this one call starts at spdlog's default level, info, so the line passes
    // whatever levels the target loggers have.
    spdlog::logger own(program_, sink_);
    own.info("{}", text);
    own.flush();
}

std::vector<fs::path> log_files(const fs::path& folder) {
    std::vector<fs::path> files;
    std::error_code error;
    // A folder that cannot be opened yields the end iterator, so the result is an empty list, not
    // an exception.
    for (const auto& entry : fs::directory_iterator(folder, error))
        if (entry.is_regular_file(error) && entry.path().extension() == ".log") files.push_back(entry.path());
    // '1' sorts before 'l', so "app.1.log" comes ahead of "app.log", which holds the newer lines.
    std::ranges::sort(files);
    return files;
}

}  // namespace util
