/*
 * Checks the GTK open dialog against a scripted user who picks an existing file or cancels. Each
 * test queues the player, makes the blocking call, then compares the script's notes with the
 * request and the result with the file. The player answers from the main loop through a pointer to
 * the script, so the script has to outlive the call.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "dialog_player.h"
#include "shell/gtk_open_dialog.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

TEST(GtkOpenDialog, ShowsTheRequestAndReturnsTheChosenFile) {
    const testing_support::TempDir temp;
    // An open dialog can pick only what exists, so the file is written and closed first. The
    // player waits until the chooser reports it as selected before pressing the button.
    std::ofstream(temp / "ann.CSV") << "date,sys,dia,pulse\n";
    shell_test::DialogScript script;
    script.accept = true;
    script.folder = temp.path().string();
    script.pick = "ann.CSV";  // the filter takes the extension in any letter case
    shell_test::play_next_dialog(script);

    shell::GtkOpenDialog dialog;
    const auto chosen = dialog.ask_open_path(
        {.title = "Import Readings from CSV", .filter_name = "CSV file", .filter_extension = "csv"});

    ASSERT_TRUE(script.seen);
    // These texts were noted when the dialog first appeared, before the player picked anything.
    EXPECT_EQ(script.title, "Import Readings from CSV");
    EXPECT_EQ(script.filter_name, "CSV file");
    ASSERT_TRUE(chosen);
    EXPECT_EQ(*chosen, temp / "ann.CSV");
}

TEST(GtkOpenDialog, OpensInTheGivenFolderAndReturnsTheChosenFile) {
    const testing_support::TempDir temp;
    std::ofstream(temp / "backup.sqlite") << "x";
    shell_test::DialogScript script;
    script.accept = true;
    script.folder = temp.path().string();
    script.pick = "backup.sqlite";
    // Makes the player record the folder the dialog shows before it selects the file. Selecting a
    // file moves the chooser to that file's folder, which would hide a dialog that ignored the
    // requested one.
    script.starts_in_folder = true;
    shell_test::play_next_dialog(script);

    shell::GtkOpenDialog dialog;
    const auto chosen = dialog.ask_open_path({.title = "Restore Moravelle Data from a Backup",
                                              .filter_name = "Moravelle backup",
                                              .filter_extension = "sqlite",
                                              .folder = temp.path()});

    ASSERT_TRUE(script.seen);
    EXPECT_EQ(script.title, "Restore Moravelle Data from a Backup");
    EXPECT_EQ(script.filter_name, "Moravelle backup");
    // Proves that the `folder` field of the request was followed.
    EXPECT_EQ(script.opened_in, temp.path().string());
    ASSERT_TRUE(chosen);
    EXPECT_EQ(*chosen, temp / "backup.sqlite");
}

TEST(GtkOpenDialog, CancelReturnsNothing) {
    // The default script cancels, so it needs neither a folder nor a file.
    shell_test::DialogScript script;
    shell_test::play_next_dialog(script);
    shell::GtkOpenDialog dialog;
    EXPECT_FALSE(dialog.ask_open_path({.title = "Open", .filter_name = "CSV file", .filter_extension = "csv"}));
    EXPECT_TRUE(script.seen);
}

}  // namespace
