/*
 * Writes small tar packages, passes them through the updater's inspection and extraction, and
 * checks either the files on disk or the exact refusal. The `extract` helper joins both steps and
 * returns the first error, so a test doesn't show which step refused. Each fixture has a temporary
 * folder of its own, which repeated calls within one test share.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "support/temp_dir.h"
#include "updates/package_archive.h"
#include "updates/release_server.h"

namespace {

namespace fs = std::filesystem;
using updates_testing::Entry;

class PackageArchiveTest : public testing::Test {
protected:
    // Can be called repeatedly: the package file is overwritten, and an existing target folder is
    // accepted.
    std::expected<void, std::string> extract(const std::vector<Entry>& entries) {
        updates_testing::write_package(dir_ / "p.tar.gz", entries);
        bytes_ = updates_testing::read_file(dir_ / "p.tar.gz");
        fs::create_directories(dir_ / "into");
        const auto inspected = updates::inspect_package(
            {reinterpret_cast<const std::uint8_t*>(bytes_.data()), bytes_.size()}, updates::Limits{});
        if (!inspected) return std::unexpected(inspected.error());
        return updates::extract_package(*inspected, dir_ / "into");
    }

    testing_support::TempDir dir_;
    std::string bytes_;
};

TEST_F(PackageArchiveTest, UnpacksFilesFoldersAndLinksThatStayInside) {
    // `share/a` has no entry of its own, so extraction has to create it. The symlink target counts
    // from the link's folder: two steps up from `share/a` is the package root. The hard link's
    // target counts from the root itself.
    ASSERT_TRUE(extract({{.path = "./", .type = Entry::Type::directory, .mode = 0755},
                         {.path = "./bin/", .type = Entry::Type::directory, .mode = 0755},
                         {.path = "bin/moravelle", .content = "program", .mode = 04775},
                         {.path = "share/", .type = Entry::Type::directory, .mode = 0577},
                         {.path = "share/a/b.txt", .content = "b", .mode = 0666},
                         {.path = "share/a/up", .type = Entry::Type::symlink, .content = "../../bin/moravelle"},
                         {.path = "bin/same", .type = Entry::Type::hardlink, .content = "bin/moravelle"}}));
    EXPECT_EQ(updates_testing::read_file(dir_ / "into/share/a/up"), "program");
    EXPECT_EQ(updates_testing::read_file(dir_ / "into/bin/same"), "program");
    // Nothing from a download is set-user-id or writable by others; its folders stay the owner's.
    EXPECT_EQ(fs::status(dir_ / "into/bin/moravelle").permissions(), fs::perms(0755));
    EXPECT_EQ(fs::status(dir_ / "into/share/a/b.txt").permissions(), fs::perms(0644));
    // Mode 0577 lacks owner write and grants write to others; the result 0755 reverses both.
    EXPECT_EQ(fs::status(dir_ / "into/share").permissions(), fs::perms(0755));
}

TEST_F(PackageArchiveTest, RefusesEntriesThatLeaveTheFolderOrAreNotFiles) {
    // `a/../x` would resolve inside the folder and is still refused. The link `a/l` starts in `a`,
    // so its first step up reaches the root and its second leaves it.
    const std::pair<Entry, std::string> cases[] = {
        {{.path = "a/../../x"}, "the update package holds an entry outside its folder: a/../../x"},
        {{.path = "a/../x"}, "the update package holds an entry outside its folder: a/../x"},
        {{.path = "/etc/x"}, "the update package holds an entry outside its folder: /etc/x"},
        {{.path = "l", .type = Entry::Type::symlink, .content = "/etc/passwd"},
         "the update package holds a link that points outside its folder: l"},
        {{.path = "a/l", .type = Entry::Type::symlink, .content = "../.."},
         "the update package holds a link that points outside its folder: a/l"},
        {{.path = "h", .type = Entry::Type::hardlink, .content = "../outside"},
         "the update package holds an entry outside its folder: h"},
        {{.path = "dev", .type = Entry::Type::char_device}, "the update package holds a device, FIFO or socket: dev"},
    };
    for (const auto& [entry, error] : cases) EXPECT_EQ(extract({entry}).error(), error) << entry.path;
}

}  // namespace
