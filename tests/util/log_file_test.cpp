/*
 * Exercises the log file through the real loggers: a test opens a log on a temporary folder,
 * writes through the shared loggers, and reads the files back from disk. The loggers are global,
 * so a log captures their lines only while it is open. Each test that writes therefore holds the
 * log in an inner block and inspects the files after that block has closed it. The checks cover
 * which levels are kept, rotation, file permissions and the error for an unusable folder.
 */
#include "util/log_file.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support/temp_dir.h"
#include "util/logging.h"

namespace {

namespace fs = std::filesystem;

// Masks off the file type and keeps the permission bits, including setuid, setgid and sticky. A
// failed stat gives 0, which can't match the 0600 or 0700 the tests expect.
unsigned mode(const fs::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// Joins the files in the order log_files returns them, which the rotation test pins as the rotated
// file before the current one, so the text runs from older to newer lines.
std::string read_all(const fs::path& folder) {
    std::string text;
    for (const fs::path& file : util::log_files(folder)) {
        std::ifstream in(file);
        std::stringstream content;
        content << in.rdbuf();
        text += content.str();
    }
    return text;
}

// ADD_FAILURE is used because gtest's ASSERT macros can't return from a function that has a
// result. The caller gets null when opening fails.
std::unique_ptr<util::LogFile> open_log(const fs::path& folder, util::LogFileLimits limits = {}) {
    auto opened = util::LogFile::open(folder, "moravelle", limits);
    if (!opened) ADD_FAILURE() << opened.error();
    return opened ? std::move(*opened) : nullptr;
}

TEST(LogFile, KeepsTheLinksLinesAndTheApplicationsWarningsWhateverTheFilter) {
    testing_support::TempDir temp;
    const fs::path folder = temp / "Moravelle" / "logs";
    // Taken before the log opens and compared at the end, to show that recording debug lines in
    // the file doesn't leave the logger's own level changed.
    const auto filter_level = util::logger(util::kOmronTarget)->level();
    {
        const auto log = open_log(folder);
        log->note("moravelle 0.1.6 started, process 7");
        util::logger(util::kOmronTarget)->debug("connect_and_unlock state=connected ble_id=AA");
        util::logger(util::kLibTarget)->warn("Made a folder private");
        util::logger(util::kLibTarget)->info("Downloading update: 1 / 2");
    }
    util::logger(util::kOmronTarget)->debug("after the log was closed");

    const std::string text = read_all(folder);
    EXPECT_NE(text.find("[moravelle] [info] [thread "), std::string::npos) << text;
    EXPECT_NE(text.find("moravelle 0.1.6 started, process 7\n"), std::string::npos) << text;
    EXPECT_NE(text.find("[moravelle_lib::omron] [debug] [thread "), std::string::npos) << text;
    EXPECT_NE(text.find("connect_and_unlock state=connected ble_id=AA"), std::string::npos);
    EXPECT_NE(text.find("[moravelle_lib] [warning] [thread "), std::string::npos) << text;
    EXPECT_EQ(text.find("Downloading update"), std::string::npos) << "info is kept only when the filter asks";
    EXPECT_EQ(text.find("after the log was closed"), std::string::npos);
    EXPECT_EQ(util::logger(util::kOmronTarget)->level(), filter_level);
}

TEST(LogFile, RotationKeepsTheFilesPrivateAndWithinTheirBound) {
    testing_support::TempDir temp;
    const fs::path folder = temp / "logs";
    // One rotated file allows 2 × 4096 = 8192 bytes in total. The 500 lines carry at least 100
    // bytes each, over 50,000 in all, so rotation must happen many times and drop old lines.
    const util::LogFileLimits limits{.file_bytes = 4096, .rotated_files = 1};
    const std::string filler(100, 'x');
    {
        const auto log = open_log(folder, limits);
        for (int line = 0; line < 500; ++line) util::logger(util::kOmronTarget)->debug("line {} {}", line, filler);
    }

    const auto files = util::log_files(folder);
    ASSERT_EQ(files.size(), 2u);  // the file being written and one rotated predecessor
    EXPECT_EQ(files[0].filename(), "moravelle.1.log");
    EXPECT_EQ(files[1].filename(), "moravelle.log");
    std::uintmax_t total = 0;
    for (const fs::path& file : files) {
        EXPECT_LE(fs::file_size(file), limits.file_bytes) << file;
        EXPECT_EQ(mode(file), 0600u) << file;
        total += fs::file_size(file);
    }
    EXPECT_LE(total, limits.file_bytes * (limits.rotated_files + 1));
    EXPECT_NE(read_all(folder).find("line 499 "), std::string::npos) << "the newest line is kept";
    EXPECT_EQ(mode(folder), 0700u);
}

TEST(LogFile, AnEarlierReadableFileIsNarrowed) {
    testing_support::TempDir temp;
    const fs::path file = temp / "moravelle.log";
    std::ofstream(file) << "old line\n";
    // Set explicitly because the mode a new file gets depends on the umask of whoever runs the
    // test.
    fs::permissions(file, static_cast<fs::perms>(0644));
    {
        const auto log = open_log(temp.path());
        util::logger(util::kLibTarget)->error("a new line");
    }
    EXPECT_EQ(mode(file), 0600u);
    EXPECT_NE(read_all(temp.path()).find("old line\n"), std::string::npos);
}

TEST(LogFile, AFolderThatCannotBeMadeIsAClearError) {
    testing_support::TempDir temp;
    // A regular file in the parent's place makes creating the folder fail even for root, which a
    // permission-based setup would not.
    std::ofstream(temp / "taken") << "a file, not a folder";
    auto opened = util::LogFile::open(temp / "taken" / "logs", "moravelle");
    ASSERT_FALSE(opened);
    EXPECT_NE(opened.error().find("Cannot create the log folder"), std::string::npos) << opened.error();
}

}  // namespace
