#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <spdlog/sinks/sink.h>

namespace util {

struct LogFileLimits {
    std::size_t file_bytes = 1024 * 1024;
    std::size_t rotated_files = 1;  // kept besides the file being written
};

/// The diagnostics log of one program: `{folder}/{program}.log` and its rotated predecessors
/// (`{program}.1.log`, ...), readable by the owner alone, holding what `add_diagnostics_sink`
/// keeps. It is written while the object lives.
class LogFile {
public:
    /// Creates the folder (0700) where missing and starts writing.
    static std::expected<std::unique_ptr<LogFile>, std::string> open(const std::filesystem::path& folder,
                                                                     std::string_view program,
                                                                     LogFileLimits limits = {});
    LogFile(std::string program, std::shared_ptr<spdlog::sinks::sink> sink);
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;
    ~LogFile();

    /// A line of the log's own under the program's name, whatever the filter: where each run
    /// of a program begins.
    void note(std::string_view text);

private:
    std::string program_;
    std::shared_ptr<spdlog::sinks::sink> sink_;
};

/// The log files in `folder`, oldest content first within each program, by name.
std::vector<std::filesystem::path> log_files(const std::filesystem::path& folder);

}  // namespace util
