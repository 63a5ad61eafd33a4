/*
 * Exercises the window's zoom in two layers: the stepping functions, which work on plain numbers,
 * and ZoomStore, which keeps the chosen level in a file. The step cases come from a table checked
 * in both directions. The store tests each use a temporary folder of their own and write files
 * directly where they need contents that save() would not produce.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>

#include "shell/zoom_steps.h"
#include "shell/zoom_store.h"
#include "support/temp_dir.h"

namespace {

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const std::filesystem::path& path, const std::string& text) { std::ofstream(path) << text; }

struct ZoomStep {
    double from;
    double in;
    double out;
};

// googletest finds this overload by its name and prints a failing row as readable numbers.
void PrintTo(const ZoomStep& step, std::ostream* out) { *out << step.from << " in " << step.in << " out " << step.out; }

class ZoomSteps : public testing::TestWithParam<ZoomStep> {};

TEST_P(ZoomSteps, GoToTheNeighbouringStepAndStopAtTheEnds) {
    EXPECT_DOUBLE_EQ(shell::zoom_in(GetParam().from), GetParam().in);
    EXPECT_DOUBLE_EQ(shell::zoom_out(GetParam().from), GetParam().out);
}

// The ends hold still: 0.5 zooms out to 0.5 and 2.0 zooms in to 2.0.
INSTANTIATE_TEST_SUITE_P(Table, ZoomSteps,
                         testing::Values(ZoomStep{1.0, 1.1, 0.9}, ZoomStep{0.5, 0.67, 0.5}, ZoomStep{2.0, 2.0, 1.75},
                                         // A level read back with rounding noise counts as its step.
                                         ZoomStep{1.2500001, 1.5, 1.1},
                                         // A level between steps goes to the steps around it.
                                         ZoomStep{1.3, 1.5, 1.25}));

TEST(ZoomSteps, ARememberedLevelIsKeptInsideTheRange) {
    EXPECT_DOUBLE_EQ(shell::usable_zoom(1.25), 1.25);
    EXPECT_DOUBLE_EQ(shell::usable_zoom(9.0), 2.0);
    EXPECT_DOUBLE_EQ(shell::usable_zoom(0.1), 0.5);
    // NaN compares false with every bound, so a plain range check would not catch it; it falls
    // back to 1.0.
    EXPECT_DOUBLE_EQ(shell::usable_zoom(NAN), 1.0);
}

TEST(ZoomStore, RemembersTheZoomInItsOwnFolderAndKeepsTheFileElse) {
    testing_support::TempDir home;
    const shell::ZoomStore store(home / "Moravelle" / "window.ini");
    EXPECT_DOUBLE_EQ(store.load(), 1.0) << "nothing remembered yet";

    ASSERT_TRUE(store.save(1.5));
    EXPECT_DOUBLE_EQ(store.load(), 1.5);
    // save() had to create this folder, and it must be open to its owner only.
    EXPECT_EQ(std::filesystem::status(home / "Moravelle").permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all);

    // Another key in the file survives a change of the zoom; no temporary file is left behind.
    write_file(store.file(), "# kept\n[window]\nzoom=1.5\n[other]\nkey=value\n");
    ASSERT_TRUE(store.save(0.75));
    const std::string text = read_file(store.file());
    EXPECT_NE(text.find("zoom=0.75"), std::string::npos) << text;
    EXPECT_NE(text.find("key=value"), std::string::npos) << text;
    // A default directory_iterator is the end, so this counts the entries: window.ini and nothing
    // else.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(home / "Moravelle"), {}), 1);
}

TEST(ZoomStore, AnUnreadableOrStrangeFileGivesAUsableZoom) {
    testing_support::TempDir home;
    const shell::ZoomStore store(home / "window.ini");
    // Text that yields no number gives the default 1.0, while a number out of range is clamped, as
    // 7 to 2.0.
    for (const auto& [text, expected] : {std::pair{"not a key file \x01", 1.0}, std::pair{"[window]\nzoom=big\n", 1.0},
                                         std::pair{"[window]\nzoom=7\n", 2.0}, std::pair{"[window]\n", 1.0}}) {
        write_file(store.file(), text);
        EXPECT_DOUBLE_EQ(store.load(), expected) << text;
    }
}

TEST(ZoomStore, AFolderThatCannotBeMadeIsAClearFailure) {
    testing_support::TempDir home;
    // A regular file takes the folder's name, so save() cannot create the folder; the error must
    // name that path.
    write_file(home / "blocked", "a file where the folder should be");
    const shell::ZoomStore store(home / "blocked" / "window.ini");
    const auto saved = store.save(1.1);
    ASSERT_FALSE(saved);
    EXPECT_NE(saved.error().find("blocked"), std::string::npos) << saved.error();
}

}  // namespace
