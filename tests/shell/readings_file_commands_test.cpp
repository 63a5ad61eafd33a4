/*
 * Calls save_readings_csv and open_readings_csv through a dispatcher, with fake dialogs in place
 * of the user and real files in a temporary folder. A test sets a fake's answer to the chosen
 * path, or leaves it unset to cancel, and afterwards reads from requests what the dialog was asked
 * to show. A second dispatcher without any services covers running with no dialogs.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <fmt/format.h>

#include "fake_open_dialog.h"
#include "fake_save_dialog.h"
#include "lib/dispatcher.h"
#include "lib/readings_file_commands.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

class ReadingsFileCommands : public testing::Test {
protected:
    testing_support::TempDir temp_;
    // Refers into temp_, which therefore has to be declared first.
    const fs::path& dir_ = temp_.path();
    shell_test::FakeSaveDialog save_;
    shell_test::FakeOpenDialog open_;
    lib::Dispatcher dispatcher_{lib::Services{.link = nullptr, .save_dialog = &save_, .open_dialog = &open_}, 1};
    lib::Dispatcher headless_{{}, 1};
};

TEST_F(ReadingsFileCommands, SavesTheCsvTextWhereTheUserChose) {
    const nlohmann::json args{{"defaultFileName", "moravelle-ann-readings-2025-03-12.csv"},
                              {"text", "taken_at,systolic\r\nKüche,1\r\n"}};
    // The chosen name has no extension, so the file is expected at ann.csv, and the answer must
    // name that path.
    save_.answer = dir_ / "ann";
    const auto saved = dispatcher_.call("save_readings_csv", args);
    ASSERT_TRUE(saved) << saved.error();
    // ordered_json keeps the order in which members are given, so comparing the dumps also checks
    // that saved comes before path.
    EXPECT_EQ(saved->dump(), nlohmann::ordered_json({{"saved", true}, {"path", (dir_ / "ann.csv").string()}}).dump());
    std::ifstream in(dir_ / "ann.csv", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "taken_at,systolic\r\nKüche,1\r\n");

    ASSERT_EQ(save_.requests.size(), 1u);
    EXPECT_EQ(save_.requests[0].title, "Save Readings as CSV");
    EXPECT_EQ(save_.requests[0].filter_name, "CSV file");
    EXPECT_EQ(save_.requests[0].filter_extension, "csv");
    EXPECT_EQ(save_.requests[0].suggested_name, "moravelle-ann-readings-2025-03-12.csv");

    // An unset answer stands for a cancelled dialog. That is a successful call with saved false;
    // only the missing dialog below is an error.
    save_.answer.reset();
    EXPECT_EQ(dispatcher_.call("save_readings_csv", args)->dump(), R"({"saved":false,"path":null})");
    EXPECT_EQ(headless_.call("save_readings_csv", args).error(), "Saving files is not available in the dev server.");
}

TEST_F(ReadingsFileCommands, OpensTheChosenFileAsUtf8Text) {
    // The upper-case extension checks that the file is opened under the very name chosen.
    std::ofstream(dir_ / "ann.CSV", std::ios::binary) << "date,note\n2025-03-01,caf\xe9\n";
    open_.answer = dir_ / "ann.CSV";
    const auto opened = dispatcher_.call("open_readings_csv", nlohmann::json::object());
    ASSERT_TRUE(opened) << opened.error();
    EXPECT_EQ(opened->at("path"), (dir_ / "ann.CSV").string());
    // A byte that is not UTF-8 (here Latin-1) reads as U+FFFD rather than breaking the answer.
    EXPECT_EQ(opened->at("text"), "date,note\n2025-03-01,caf\xef\xbf\xbd\n");
    ASSERT_EQ(open_.requests.size(), 1u);
    EXPECT_EQ(open_.requests[0].title, "Import Readings from CSV");
    EXPECT_EQ(open_.requests[0].filter_extension, "csv");

    open_.answer.reset();
    // A cancelled open answers null, unlike a cancelled save, which answers a record.
    EXPECT_EQ(dispatcher_.call("open_readings_csv", nlohmann::json::object())->dump(), "null");
    EXPECT_EQ(headless_.call("open_readings_csv", nlohmann::json::object()).error(),
              "Opening files is not available in the dev server.");
}

TEST_F(ReadingsFileCommands, AFileThatCannotBeReadIsNamedWithTheReason) {
    open_.answer = dir_ / "gone.csv";
    EXPECT_EQ(dispatcher_.call("open_readings_csv", nlohmann::json::object()).error(),
              fmt::format("Failed to read '{}': No such file or directory", (dir_ / "gone.csv").string()));

    const fs::path huge = dir_ / "huge.csv";
    std::ofstream(huge).close();
    // Sets the size without writing the content. One byte over the limit is the smallest size that
    // has to be refused.
    fs::resize_file(huge, lib::kMaxReadingsFileBytes + 1);
    open_.answer = huge;
    EXPECT_EQ(dispatcher_.call("open_readings_csv", nlohmann::json::object()).error(),
              fmt::format("Failed to read '{}': the file is larger than 20 MB", huge.string()));
}

}  // namespace
