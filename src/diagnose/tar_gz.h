#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

namespace diagnose {

/// One regular file of an archive: its path inside it and its bytes.
struct ArchiveFile {
    std::string path;
    std::string content;
};

/// A gzip-compressed tar of `files`, each readable by its owner alone, dated `mtime` (Unix seconds).
std::expected<std::vector<std::uint8_t>, std::string> tar_gz(const std::vector<ArchiveFile>& files, std::int64_t mtime);

}  // namespace diagnose
