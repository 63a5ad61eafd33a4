/*
 * Checks how a finished part file is moved to its final name. Publishing that must keep an
 * existing file runs through two implementations, which have to give the same results and the same
 * error texts. Publishing that may replace is checked once, through the kernel route. On success
 * the part file is gone; on a refusal it stays for the caller.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "support/temp_dir.h"
#include "util/publish_file.h"

namespace {

namespace fs = std::filesystem;
using util::ExistingFile;

// A file that can't be opened reads as an empty string, so comparing with non-empty content also
// proves the file exists.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

using Publish = std::function<std::expected<void, std::string>(const fs::path&, const fs::path&)>;

// Each way of publishing without replacing: the kernel's, and the one for file systems without
// hard links or such a rename (FAT, exFAT, some network shares).
const std::pair<const char*, Publish> kKeepingWays[] = {
    {"kernel",
     [](const fs::path& part, const fs::path& target) { return util::publish_file(part, target, ExistingFile::keep); }},
    {"reservation", util::publish_by_reservation},
};

TEST(PublishFile, ANewNameGetsTheWholeFileAndAnExistingOneIsLeftAsItWas) {
    for (const auto& [way, publish] : kKeepingWays) {
        // Made anew for each way, because both use the same file names and leftovers from the
        // first would make the second fail.
        const testing_support::TempDir dir;
        // The temporary stream is destroyed at the end of the statement, which flushes and closes
        // the file before it is published.
        std::ofstream(dir / ".new.part") << "finished";
        ASSERT_TRUE(publish(dir / ".new.part", dir / "new.csv")) << way;
        EXPECT_EQ(read_file(dir / "new.csv"), "finished") << way;
        EXPECT_FALSE(fs::exists(dir / ".new.part")) << way;

        std::ofstream(dir / "mine.csv") << "the user's own";
        std::ofstream(dir / ".mine.part") << "finished";
        const auto kept = publish(dir / ".mine.part", dir / "mine.csv");
        ASSERT_FALSE(kept) << way;
        EXPECT_EQ(kept.error(), "'" + (dir / "mine.csv").string() + "' already exists") << way;
        EXPECT_EQ(read_file(dir / "mine.csv"), "the user's own") << way;
        EXPECT_TRUE(fs::exists(dir / ".mine.part")) << "the caller removes it";

        // A rename that fails leaves no empty file where the name was free.
        const auto failed = publish(dir / ".missing.part", dir / "other.csv");
        ASSERT_FALSE(failed) << way;
        EXPECT_EQ(failed.error(), "No such file or directory") << way;
        EXPECT_FALSE(fs::exists(dir / "other.csv")) << way;
    }
}

TEST(PublishFile, AConfirmedReplaceTakesThePlaceOfTheOldFile) {
    const testing_support::TempDir dir;
    // Longer than the new content on purpose: writing over it in place without truncating would
    // leave its tail behind, and the result would not be exactly "new".
    std::ofstream(dir / "old.pdf") << "an older and much longer report";
    std::ofstream(dir / ".old.part") << "new";
    ASSERT_TRUE(util::publish_file(dir / ".old.part", dir / "old.pdf", ExistingFile::replace));
    EXPECT_EQ(read_file(dir / "old.pdf"), "new");
    EXPECT_FALSE(fs::exists(dir / ".old.part"));
}

}  // namespace
