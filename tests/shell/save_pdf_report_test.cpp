/*
 * Follows save_pdf_report from the page's arguments to the file on disk, with a fake dialog naming
 * the target inside a temporary folder. The first test checks lib::save_target alone, which
 * settles the final path and whether an existing file there may be replaced. The others go through
 * the dispatcher and compare the answer, the bytes written and the number of entries left in the
 * folder, so that stray temporary files are noticed.
 */
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <tuple>

#include "fake_save_dialog.h"
#include "lib/dispatcher.h"
#include "lib/save_file.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class SavePdfReport : public testing::Test {
protected:
    // The bytes travel as a JSON array of numbers, as the page sends them: {37, 80} becomes "%P".
    lib::CommandResult save(const nlohmann::json& bytes, const std::string& name = "moravelle-mom-readings.pdf") {
        return dispatcher_.call("save_pdf_report", {{"defaultFileName", name}, {"bytes", bytes}});
    }

    // Counts folders as well as files, without descending into them.
    std::size_t files_in_dir() const {
        return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()));
    }

    testing_support::TempDir temp_;
    const fs::path& dir_ = temp_.path();
    shell_test::FakeSaveDialog dialog_;
    lib::Dispatcher dispatcher_{lib::Services{.link = nullptr, .save_dialog = &dialog_}, 1};
};

TEST(SaveTarget, AddsTheDefaultExtensionOnlyWhenTheNameHasNoneAndThenReplacesNothing) {
    using enum util::ExistingFile;
    // Only the last path component counts: the dot in v1.2 belongs to a folder, and the leading
    // dot of .report starts a hidden name, so both get .pdf added. An added extension makes a path
    // the user never saw in the dialog, hence keep; a name used as chosen may replace.
    const std::tuple<const char*, const char*, util::ExistingFile> cases[] = {
        {"/home/u/report", "/home/u/report.pdf", keep},
        {"/home/u/report.txt", "/home/u/report.txt", replace},
        {"/home/u/report.PDF", "/home/u/report.PDF", replace},
        {"/home/u/archive.tar.gz", "/home/u/archive.tar.gz", replace},
        {"/home/u/v1.2/report", "/home/u/v1.2/report.pdf", keep},
        {"/home/u/.report", "/home/u/.report.pdf", keep},
    };
    for (const auto& [chosen, written, existing] : cases) {
        const auto target = lib::save_target(chosen, ".pdf");
        EXPECT_EQ(target.path, fs::path(written)) << chosen;
        EXPECT_EQ(target.existing, existing) << chosen;
    }
}

TEST_F(SavePdfReport, EmptyBytesAreRefusedBeforeAnyDialog) {
    const auto result = save(nlohmann::json::array());
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "PDF data is empty.");
    // No request was recorded, so the check on the bytes comes before the user is asked anything.
    EXPECT_TRUE(dialog_.requests.empty());
}

TEST_F(SavePdfReport, WithoutADialogTheCallFailsWithAClearText) {
    lib::Dispatcher headless({}, 1);
    const auto result = headless.call("save_pdf_report", {{"defaultFileName", "a.pdf"}, {"bytes", {37, 80}}});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "Saving files is not available in the dev server.");
}

TEST_F(SavePdfReport, CancelWritesNothing) {
    // The fake's answer is unset, which means cancelled: the call succeeds and reports saved as
    // false.
    const auto result = save({37, 80, 68, 70});
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(result->dump(), R"({"saved":false,"path":null})");
    EXPECT_EQ(files_in_dir(), 0u);
}

TEST_F(SavePdfReport, ChosenNameWithoutExtensionIsWrittenAsPdf) {
    dialog_.answer = dir_ / "report";
    // The bytes 0 and 255 show that the data is written as binary, neither cut at a zero nor
    // converted as text.
    const auto result = save({37, 80, 68, 70, 0, 255}, "moravelle-anne-marie-o-neil-readings-2025-03-12.pdf");
    ASSERT_TRUE(result) << result.error();

    ASSERT_EQ(dialog_.requests.size(), 1u);
    const auto& asked = dialog_.requests.front();
    EXPECT_EQ(asked.title, "Save Blood Pressure Report");
    EXPECT_EQ(asked.filter_name, "PDF document");
    EXPECT_EQ(asked.filter_extension, "pdf");
    EXPECT_EQ(asked.suggested_name, "moravelle-anne-marie-o-neil-readings-2025-03-12.pdf");

    const fs::path written = dir_ / "report.pdf";
    EXPECT_EQ(result->dump(), nlohmann::ordered_json({{"saved", true}, {"path", written.string()}}).dump());
    // The length is given because the literal contains a zero byte; without it the string would
    // end after "%PDF".
    EXPECT_EQ(read_file(written), std::string("%PDF\0\xff", 6));
    EXPECT_EQ(files_in_dir(), 1u);
}

TEST_F(SavePdfReport, OtherExtensionIsKept) {
    dialog_.answer = dir_ / "report.txt";
    ASSERT_TRUE(save({37, 80}));
    EXPECT_EQ(read_file(dir_ / "report.txt"), "%P");
    EXPECT_FALSE(fs::exists(dir_ / "report.txt.pdf"));
}

TEST_F(SavePdfReport, ReplacesAnExistingFileWholeAndKeepsItsPermissions) {
    const fs::path target = dir_ / "old.pdf";
    // The old content is longer than the new, so any tail left from it would show up in the
    // comparison.
    std::ofstream(target) << "an older and much longer report";
    // 0640 differs from the 0644 that a new file gets under the common umask of 022, so
    // permissions that were not carried over would be noticed.
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    dialog_.answer = target;

    ASSERT_TRUE(save({37, 80}));
    EXPECT_EQ(read_file(target), "%P");
    EXPECT_EQ(fs::status(target).permissions(), fs::perms(0640));
    EXPECT_EQ(files_in_dir(), 1u);  // no temporary file left beside it
}

TEST_F(SavePdfReport, AFileTheDialogDidNotAskAboutIsNeverReplaced) {
    // The user typed "report" and confirmed nothing; "report.pdf" is someone else's.
    std::ofstream(dir_ / "report.pdf") << "an earlier report";
    dialog_.answer = dir_ / "report";
    const auto result = save({37, 80});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "Failed to save PDF file: '" + (dir_ / "report.pdf").string() + "' already exists");
    EXPECT_EQ(read_file(dir_ / "report.pdf"), "an earlier report");
    // Still one entry: the refused save left no second file next to the old one.
    EXPECT_EQ(files_in_dir(), 1u);
}

TEST_F(SavePdfReport, WriteFailureNamesTheSystemErrorAndLeavesNothingBehind) {
    dialog_.answer = dir_ / "missing-folder" / "report.pdf";
    auto result = save({37, 80});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "Failed to save PDF file '" + (dir_ / "missing-folder" / "report.pdf").string() +
                                  "': No such file or directory");

    // A folder where the file should go: the old folder stays, no partial file remains.
    fs::create_directory(dir_ / "taken.pdf");
    // The name already ends in .pdf, so replacing would be permitted; it is the folder itself that
    // makes the write fail.
    dialog_.answer = dir_ / "taken.pdf";
    result = save({37, 80});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "Failed to save PDF file '" + (dir_ / "taken.pdf").string() + "': Is a directory");
    EXPECT_TRUE(fs::is_directory(dir_ / "taken.pdf"));
    // The one entry is the folder taken.pdf; neither failed attempt added anything.
    EXPECT_EQ(files_in_dir(), 1u);
}

TEST_F(SavePdfReport, PathThatIsNotUtf8IsAnsweredInDisplayForm) {
    // The byte 0xff never occurs in UTF-8, yet it is valid in a Linux file name. The file must
    // carry the raw byte, while the path in the answer needs a form that JSON can hold, since
    // dump() throws on invalid UTF-8.
    dialog_.answer = dir_ /
                     "r\xff"
                     "port";
    const auto result = save({37, 80});
    ASSERT_TRUE(result) << result.error();
    EXPECT_TRUE(fs::exists(dir_ / "r\xff"
                                  "port.pdf"));
    // The answer must survive JSON serialisation for the page.
    EXPECT_NO_THROW((void)result->dump());
    // Looks only for the part after the bad byte, which leaves open how that byte is shown.
    EXPECT_NE(result->at("path").get<std::string>().find("port.pdf"), std::string::npos);
}

}  // namespace
