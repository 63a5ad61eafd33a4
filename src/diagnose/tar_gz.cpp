/*
 * Packs files held in memory into a compressed tar, also in memory, by driving libarchive through
 * a write callback. The order is fixed: filter and format, then open, then header and data for
 * each file, then close.
 */
#include "diagnose/tar_gz.h"

#include <archive.h>
#include <archive_entry.h>

#include <memory>
#include <span>

#include <fmt/format.h>

namespace diagnose {
namespace {

using WriteArchive = std::unique_ptr<archive, decltype(&archive_write_free)>;
using Entry = std::unique_ptr<archive_entry, decltype(&archive_entry_free)>;

// Called by libarchive with each block of output; returning the full size reports the block as
// entirely consumed.
la_ssize_t append(archive* /*writer*/, void* buffer, const void* data, size_t size) {
    auto& out = *static_cast<std::vector<std::uint8_t>*>(buffer);
    const std::span bytes(static_cast<const std::uint8_t*>(data), size);
    out.insert(out.end(), bytes.begin(), bytes.end());
    return static_cast<la_ssize_t>(size);
}

// Must run while the writer is alive, as the error text belongs to it.
std::string failure(archive* writer) {
    const char* text = archive_error_string(writer);
    return fmt::format("Failed to pack diagnostics: {}", text != nullptr ? text : "unknown error");
}

}  // namespace

std::expected<std::vector<std::uint8_t>, std::string> tar_gz(const std::vector<ArchiveFile>& files,
                                                             std::int64_t mtime) {
    // Declared before the writer so that it is destroyed after it: freeing a writer on an early
    // return can still flush output into this buffer.
    std::vector<std::uint8_t> bytes;
    WriteArchive writer(archive_write_new(), archive_write_free);
    if (!writer) return std::unexpected("Failed to pack diagnostics: out of memory");
    if (archive_write_add_filter_gzip(writer.get()) != ARCHIVE_OK ||
        archive_write_set_format_pax_restricted(writer.get()) != ARCHIVE_OK ||
        archive_write_open(writer.get(), &bytes, nullptr, append, nullptr) != ARCHIVE_OK)
        return std::unexpected(failure(writer.get()));
    for (const ArchiveFile& file : files) {
        Entry entry(archive_entry_new(), archive_entry_free);
        archive_entry_set_pathname(entry.get(), file.path.c_str());
        archive_entry_set_filetype(entry.get(), AE_IFREG);
        archive_entry_set_perm(entry.get(), 0600);
        // The size has to be known before the header is written, because a tar header precedes its
        // content and records its length.
        archive_entry_set_size(entry.get(), static_cast<la_int64_t>(file.content.size()));
        archive_entry_set_mtime(entry.get(), mtime, 0);
        if (archive_write_header(writer.get(), entry.get()) != ARCHIVE_OK ||
            archive_write_data(writer.get(), file.content.data(), file.content.size()) < 0)
            return std::unexpected(failure(writer.get()));
    }
    // Closing writes the end of the archive and flushes the compressor. Done explicitly, since a
    // failure inside the deleter would go unnoticed.
    if (archive_write_close(writer.get()) != ARCHIVE_OK) return std::unexpected(failure(writer.get()));
    return bytes;
}

}  // namespace diagnose
