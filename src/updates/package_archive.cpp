/*
 * Checks a gzip-compressed tar held in memory, then unpacks it to disk, in two separate passes
 * over the same bytes. The first pass writes nothing: it puts each entry through `refusal` and
 * adds up the sizes in the headers. The second opens the bytes again, prefixes names with the
 * target folder, narrows modes and writes, then corrects folder modes and follows the links on
 * disk. It does not repeat the name and size checks, so it depends on the first pass having
 * succeeded. `InspectedPackage` carries only a view between them, so the bytes must outlive both
 * calls.
 */
#include "updates/package_archive.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include <fmt/format.h>

namespace updates {
namespace {

namespace fs = std::filesystem;

using ReadArchive = std::unique_ptr<archive, decltype(&archive_read_free)>;
using WriteArchive = std::unique_ptr<archive, decltype(&archive_write_free)>;

/// The components of `path` relative to the folder, or nothing when it leaves the folder.
std::optional<std::vector<std::string>> inside_components(std::string_view path, std::vector<std::string> base = {}) {
    if (path.empty() || path.starts_with('/')) return std::nullopt;
    for (std::size_t start = 0; start <= path.size();) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        const std::string_view part = path.substr(start, end - start);
        start = end + 1;
        // Doubled and trailing slashes give empty parts, so "a//b/./" yields just a and b.
        if (part.empty() || part == ".") continue;
        // Each ".." takes back one component; with none left, the path has climbed out. From base
        // {v1, bin}, "../../x" gives {x}, but "../../../x" fails at the third "..".
        if (part == "..") {
            if (base.empty()) return std::nullopt;
            base.pop_back();
        } else {
            base.emplace_back(part);
        }
    }
    return base;
}

// The added slashes make only a whole component match: "a/.." becomes "/a/../" and is found, while
// "a..b" is not.
bool has_dot_dot(std::string_view path) { return fmt::format("/{}/", path).find("/../") != std::string::npos; }

/// Why `entry` may not be unpacked, or nothing when it may.
std::optional<std::string> refusal(archive_entry* entry) {
    const char* raw_name = archive_entry_pathname(entry);
    // A missing name becomes an empty one, which `inside_components` turns down, so the entry is
    // refused as outside.
    const std::string name = raw_name != nullptr ? raw_name : "";
    const auto outside = [&] { return fmt::format("the update package holds an entry outside its folder: {}", name); };
    if (has_dot_dot(name)) return outside();
    const auto components = inside_components(name);
    if (!components) return outside();

    // A hard link names its target from the top of the archive, so the target is resolved without
    // a base folder and, like an entry name, may hold no "..".
    if (const char* hardlink = archive_entry_hardlink(entry)) {
        if (has_dot_dot(hardlink) || !inside_components(hardlink)) return outside();
        return std::nullopt;
    }
    switch (archive_entry_filetype(entry)) {
        case AE_IFREG:
        case AE_IFDIR:
            return std::nullopt;
        case AE_IFLNK: {
            const char* target = archive_entry_symlink(entry);
            // A symbolic link's target is relative to the folder that holds the link, so the
            // link's own name is dropped first. Here ".." is allowed while it stays inside:
            // v1/bin/tool may point to ../lib/tool, which is v1/lib/tool.
            std::vector<std::string> folder = *components;
            if (!folder.empty()) folder.pop_back();
            if (target == nullptr || !inside_components(target, folder))
                return fmt::format("the update package holds a link that points outside its folder: {}", name);
            return std::nullopt;
        }
        default:
            return fmt::format("the update package holds a device, FIFO or socket: {}", name);
    }
}

std::string error_text(archive* failed) {
    const char* text = archive_error_string(failed);
    return text != nullptr ? text : "unknown error";
}

std::unexpected<std::string> not_a_package(archive* failed) {
    return std::unexpected(
        fmt::format("the update package is not a readable gzip-compressed tar archive: {}", error_text(failed)));
}

// The archive library reads straight from `package` without copying it, so the bytes must stay
// alive as long as the reader. Only gzip and tar are enabled; a zip file, for example, fails as
// unreadable.
std::expected<ReadArchive, std::string> open_package(std::span<const std::uint8_t> package) {
    ReadArchive reader(archive_read_new(), archive_read_free);
    if (!reader) return std::unexpected("the archive library could not start");
    archive_read_support_filter_gzip(reader.get());
    archive_read_support_format_tar(reader.get());
    if (archive_read_open_memory(reader.get(), package.data(), package.size()) != ARCHIVE_OK)
        return not_a_package(reader.get());
    return reader;
}

/// The next entry's header, or nullptr after the last one.
std::expected<archive_entry*, std::string> next_entry(archive* reader) {
    archive_entry* entry = nullptr;
    const int status = archive_read_next_header(reader, &entry);
    if (status == ARCHIVE_EOF) return nullptr;
    // Warnings pass and only worse results count as failure. The entry belongs to the reader and
    // is reused for the next header, so callers finish with it before asking again.
    if (status < ARCHIVE_WARN) return not_a_package(reader);
    return entry;
}

/// The mode every unpacked folder gets at most, those the package lists and those made on the
/// way to an entry (which the archive library makes with the umask's group bits): nobody but the
/// owner writes, the owner can always remove it.
constexpr mode_t masked_folder_mode(mode_t mode) { return (mode & 0755) | 0700; }

std::expected<void, std::string> mask_folders(const fs::path& into) {
    std::error_code error;
    fs::recursive_directory_iterator walk(into, error);
    for (; !error && walk != fs::recursive_directory_iterator(); walk.increment(error)) {
        // Links are skipped because `is_directory` and `permissions` both follow them, and the
        // mode change would land on the link's target.
        if (walk->is_symlink(error) || !walk->is_directory(error)) continue;
        const auto mode = static_cast<mode_t>(walk->status().permissions());
        // A folder at 0775 is set to 0755 and one at 0500 to 0700; one already at 0755 is left
        // untouched.
        if (masked_folder_mode(mode) != mode)
            fs::permissions(walk->path(), static_cast<fs::perms>(masked_folder_mode(mode)), error);
    }
    if (error)
        return std::unexpected(fmt::format("cannot set the unpacked update's folder modes: {}", error.message()));
    return {};
}

// An absolute `name` would replace `into` altogether in this join. Names that passed `refusal` are
// relative and free of "..".
std::string prefixed(const fs::path& into, const char* name) { return (into / name).string(); }

// Compares whole components, so /x/pkg2 is not inside /x/pkg although the text starts alike. The
// folder counts as inside itself. Both paths must already be resolved, since a ".." is not
// interpreted here.
bool is_inside(const fs::path& path, const fs::path& folder) {
    return std::mismatch(folder.begin(), folder.end(), path.begin(), path.end()).first == folder.end();
}

/// Each link is checked as text while reading, but only on disk does a chain of links show
/// where it really leads (a/b -> .., a/c -> b/.. ends above the folder).
std::expected<void, std::string> links_stay_inside(const fs::path& into) {
    std::error_code error;
    const fs::path folder = fs::canonical(into, error);
    if (error) return std::unexpected(fmt::format("cannot check the unpacked update: {}", error.message()));
    fs::recursive_directory_iterator walk(folder, error);
    for (; !error && walk != fs::recursive_directory_iterator(); walk.increment(error)) {
        if (!walk->is_symlink(error)) continue;
        const std::string name = walk->path().lexically_relative(folder).string();
        // Unlike `canonical`, this does not fail merely because the target is missing. A loop of
        // links does give an error and refuses the package.
        const fs::path resolved = fs::weakly_canonical(walk->path(), error);
        if (error)
            return std::unexpected(fmt::format("the update package holds a link that cannot be followed: {}", name));
        if (!is_inside(resolved, folder))
            return std::unexpected(
                fmt::format("the update package holds a link that points outside its folder: {}", name));
    }
    if (error) return std::unexpected(fmt::format("cannot check the unpacked update: {}", error.message()));
    return {};
}

}  // namespace

std::expected<InspectedPackage, std::string> inspect_package(std::span<const std::uint8_t> package,
                                                             const Limits& limits) {
    const auto reader = open_package(package);
    if (!reader) return std::unexpected(reader.error());
    InspectedPackage inspected{.bytes = package};
    for (;;) {
        const auto entry = next_entry(reader->get());
        if (!entry) return std::unexpected(entry.error());
        if (*entry == nullptr) return inspected;
        if (auto refused = refusal(*entry)) return std::unexpected(*refused);
        // Counted before comparing, so a package with exactly `max_entries` entries passes and the
        // next one is refused.
        if (++inspected.entries > limits.max_entries)
            return std::unexpected(fmt::format("the update package holds more than {} entries", limits.max_entries));
        // The size in the header, before any of the data is inflated: a bomb stops here.
        const auto size = static_cast<std::uint64_t>(std::max<la_int64_t>(archive_entry_size(*entry), 0));
        // Comparing with the room left avoids a sum that could overflow, and the total never
        // exceeds the limit, so the subtraction cannot wrap. With a limit of 100 and 60 used, an
        // entry of 40 fits and one of 41 is refused.
        if (size > limits.max_unpacked_bytes - inspected.unpacked_bytes)
            return std::unexpected(
                fmt::format("the update package unpacks to more than {}", size_text(limits.max_unpacked_bytes)));
        inspected.unpacked_bytes += size;
        // Passing over the data brings the reader to the next header, and damaged data can show up
        // here, before anything is written.
        if (archive_read_data_skip(reader->get()) < ARCHIVE_WARN) return not_a_package(reader->get());
    }
}

std::expected<void, std::string> extract_package(const InspectedPackage& package, const fs::path& into) {
    // A fresh reader is needed because inspection ran its own through to the end.
    const auto reader = open_package(package.bytes);
    if (!reader) return std::unexpected(reader.error());
    const WriteArchive writer(archive_write_disk_new(), archive_write_free);
    if (!writer) return std::unexpected("the archive library could not start");
    // Belt and braces: `refusal` already kept entries inside; these also stop writing through a
    // link unpacked earlier. (Absolute paths stay allowed: every entry is prefixed with `into`.)
    archive_write_disk_set_options(writer.get(), ARCHIVE_EXTRACT_PERM | ARCHIVE_EXTRACT_TIME |
                                                     ARCHIVE_EXTRACT_SECURE_NODOTDOT | ARCHIVE_EXTRACT_SECURE_SYMLINKS);
    const auto cannot_unpack = [&] {
        return std::unexpected(fmt::format("cannot unpack the update: {}", error_text(writer.get())));
    };

    for (;;) {
        const auto next = next_entry(reader->get());
        if (!next) return std::unexpected(next.error());
        archive_entry* entry = *next;
        if (entry == nullptr) break;
        // Both the name and a hard link's target count from the top of the archive, so both get
        // the prefix. Symbolic link targets stay as written, because they are relative to the
        // link's folder.
        archive_entry_set_pathname(entry, prefixed(into, archive_entry_pathname(entry)).c_str());
        if (const char* hardlink = archive_entry_hardlink(entry))
            archive_entry_set_hardlink(entry, prefixed(into, hardlink).c_str());
        // Nothing from a download is set-user-id or writable by others, and its folders stay
        // removable by their owner.
        const auto perm = static_cast<mode_t>(archive_entry_perm(entry));
        // For example, a file at 04777 becomes 0755 and one at 0666 becomes 0644. Folders also
        // gain 0700, without which files could not be added to them.
        archive_entry_set_perm(entry,
                               archive_entry_filetype(entry) == AE_IFDIR ? masked_folder_mode(perm) : perm & 0755);

        if (archive_write_header(writer.get(), entry) < ARCHIVE_WARN) return cannot_unpack();
        // Copies the data block by block. The offset goes along with each block so that gaps in a
        // sparse file are kept. An entry without data ends at the first read.
        for (;;) {
            const void* block = nullptr;
            std::size_t size = 0;
            la_int64_t offset = 0;
            const int read = archive_read_data_block(reader->get(), &block, &size, &offset);
            if (read == ARCHIVE_EOF) break;
            if (read < ARCHIVE_WARN) return not_a_package(reader->get());
            if (archive_write_data_block(writer.get(), block, size, offset) < ARCHIVE_WARN) return cannot_unpack();
        }
        if (archive_write_finish_entry(writer.get()) < ARCHIVE_WARN) return cannot_unpack();
    }
    // Folders' permissions and times are set when the writer closes.
    if (archive_write_close(writer.get()) < ARCHIVE_WARN) return cannot_unpack();
    // Has to follow the close, which would otherwise set folder modes after they were masked.
    if (auto masked = mask_folders(into); !masked) return masked;
    // Links are followed only once the whole tree exists, since one link may lead through another
    // that was unpacked later.
    return links_stay_inside(into);
}

}  // namespace updates
