/*
 * Unpacks a gzip-compressed tar held in memory into a map from path to content, so tests can look
 * at an archive without touching the disk. Problems are reported as non-fatal test failures, and
 * the caller gets whatever was read until then.
 */
#include "archive_reader.h"

#include <archive.h>
#include <archive_entry.h>

#include <memory>

#include <gtest/gtest.h>

namespace testing_diagnose {

std::map<std::string, std::string> read_tar_gz(const std::vector<std::uint8_t>& bytes) {
    std::map<std::string, std::string> files;
    const std::unique_ptr<archive, decltype(&archive_read_free)> reader(archive_read_new(), archive_read_free);
    archive_read_support_filter_gzip(reader.get());
    archive_read_support_format_tar(reader.get());
    if (archive_read_open_memory(reader.get(), bytes.data(), bytes.size()) != ARCHIVE_OK) {
        ADD_FAILURE() << archive_error_string(reader.get());
        return files;
    }
    archive_entry* entry = nullptr;
    while (archive_read_next_header(reader.get(), &entry) == ARCHIVE_OK) {
        std::string content(static_cast<std::size_t>(archive_entry_size(entry)), '\0');
        if (archive_read_data(reader.get(), content.data(), content.size()) != static_cast<la_ssize_t>(content.size()))
            ADD_FAILURE() << "short entry " << archive_entry_pathname(entry);
        // Applies to each entry read, so callers also check that the archived files are private to
        // their owner.
        EXPECT_EQ(archive_entry_perm(entry), 0600u) << archive_entry_pathname(entry);
        files[archive_entry_pathname(entry)] = std::move(content);
    }
    return files;
}

}  // namespace testing_diagnose
