/*
 * Drives the real GTK save and open dialogs with a scripted user and checks what they showed and
 * what they returned. `play_next_dialog` only starts a timer, so it has to come before the `ask_`
 * call, which returns once the dialog is answered. The script is filled in from that timer and is
 * therefore read only after the call.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <gtk/gtk.h>

#include "dialog_player.h"
#include "shell/gtk_open_dialog.h"
#include "shell/gtk_save_dialog.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

const lib::SaveDialogRequest kRequest{.title = "Save Blood Pressure Report",
                                      .filter_name = "PDF document",
                                      .filter_extension = "pdf",
                                      .suggested_name = "moravelle-mom-readings-2025-03-12.pdf"};

TEST(GtkSaveDialog, ShowsTheRequestAndReturnsTheChosenPath) {
    const testing_support::TempDir temp;
    const fs::path& folder = temp.path();
    shell_test::DialogScript script;
    script.accept = true;
    // The player presses the button once the chooser reports exactly this folder as its current
    // one.
    script.folder = folder.string();
    shell_test::play_next_dialog(script);

    shell::GtkSaveDialog dialog;
    const auto chosen = dialog.ask_save_path(kRequest);

    // Asserted first, since the texts below stay empty if the player never met the dialog.
    ASSERT_TRUE(script.seen);
    EXPECT_EQ(script.title, "Save Blood Pressure Report");
    EXPECT_EQ(script.current_name, "moravelle-mom-readings-2025-03-12.pdf");
    EXPECT_EQ(script.filter_name, "PDF document");
    ASSERT_TRUE(chosen);
    // `picked` is the script's default name. It comes back without `.pdf` added, although the
    // request filters on that extension.
    EXPECT_EQ(*chosen, folder / "picked");
}

TEST(GtkSaveDialog, CancelReturnsNothing) {
    // A default script does not accept, so the player presses the cancel button.
    shell_test::DialogScript script;
    shell_test::play_next_dialog(script);
    shell::GtkSaveDialog dialog;
    EXPECT_FALSE(dialog.ask_save_path(kRequest));
    EXPECT_TRUE(script.seen);
}

TEST(GtkOpenDialog, ShowsTheRequestAndReturnsTheChosenFile) {
    const testing_support::TempDir temp;
    const fs::path& folder = temp.path();
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // dialog lists the folder.
    std::ofstream(folder / "ann.CSV") << "date,sys,dia,pulse\n";
    shell_test::DialogScript script;
    script.accept = true;
    script.folder = folder.string();
    script.name = "ann.CSV";  // the filter takes the extension in any letter case
    shell_test::play_next_dialog(script);

    shell::GtkOpenDialog dialog;
    const auto chosen = dialog.ask_open_path(
        {.title = "Import Readings from CSV", .filter_name = "CSV file", .filter_extension = "csv"});

    ASSERT_TRUE(script.seen);
    EXPECT_EQ(script.title, "Import Readings from CSV");
    EXPECT_EQ(script.filter_name, "CSV file");
    ASSERT_TRUE(chosen);
    EXPECT_EQ(*chosen, folder / "ann.CSV");

    // A fresh script is needed because the first one is already marked as seen. The same dialog
    // object is asked again, so it must be usable more than once.
    shell_test::DialogScript cancel;
    shell_test::play_next_dialog(cancel);
    EXPECT_FALSE(dialog.ask_open_path({.title = "t", .filter_name = "CSV file", .filter_extension = "csv"}));
    EXPECT_TRUE(cancel.seen);
}

}  // namespace
