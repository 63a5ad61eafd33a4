#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <gtk/gtk.h>

#include "dialog_player.h"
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
    script.folder = folder.string();
    shell_test::play_next_dialog(script);

    shell::GtkSaveDialog dialog;
    const auto chosen = dialog.ask_save_path(kRequest);

    ASSERT_TRUE(script.seen);
    EXPECT_EQ(script.title, "Save Blood Pressure Report");
    EXPECT_EQ(script.current_name, "moravelle-mom-readings-2025-03-12.pdf");
    EXPECT_EQ(script.filter_name, "PDF document");
    ASSERT_TRUE(chosen);
    EXPECT_EQ(*chosen, folder / "picked");
}

TEST(GtkSaveDialog, CancelReturnsNothing) {
    shell_test::DialogScript script;
    shell_test::play_next_dialog(script);
    shell::GtkSaveDialog dialog;
    EXPECT_FALSE(dialog.ask_save_path(kRequest));
    EXPECT_TRUE(script.seen);
}

}  // namespace
