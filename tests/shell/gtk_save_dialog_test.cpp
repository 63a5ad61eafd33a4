/*
 * Checks the GTK save dialog with a scripted user, called both from the thread that owns the
 * windows and from a worker. The player's timer runs on the default main loop, so that loop has to
 * turn while a question is open. In the first two tests the call itself keeps it turning; in the
 * last the test runs it, as an application would.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <thread>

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
    // Noted before the player types its own name, so this is the name the request suggested.
    EXPECT_EQ(script.current_name, "moravelle-mom-readings-2025-03-12.pdf");
    EXPECT_EQ(script.filter_name, "PDF document");
    ASSERT_TRUE(chosen);
    // The path is only chosen, not written: the test creates no file there and expects none.
    EXPECT_EQ(*chosen, folder / "picked");
}

TEST(GtkSaveDialog, CancelReturnsNothing) {
    shell_test::DialogScript script;
    shell_test::play_next_dialog(script);
    shell::GtkSaveDialog dialog;
    EXPECT_FALSE(dialog.ask_save_path(kRequest));
    EXPECT_TRUE(script.seen);
}

TEST(GtkSaveDialog, AWorkersQuestionIsAskedOnTheWindowsThreadAndAnswered) {
    const testing_support::TempDir temp;
    shell_test::DialogScript script;
    script.accept = true;
    script.folder = temp.path().string();
    shell_test::play_next_dialog(script);

    // The window's thread runs its loop, as the application's does, while a worker asks.
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    shell::GtkSaveDialog dialog;
    // Written by the worker and read here only after `join`, which is what makes the plain
    // variable enough.
    std::optional<fs::path> chosen;
    std::thread worker([&] {
        chosen = dialog.ask_save_path(kRequest);
        // Without this the loop below would go on running after the answer.
        g_main_loop_quit(loop);
    });
    // The player's timer fires on this loop too, so the worker's question is answered only while
    // it runs. Joining the worker first would leave both threads waiting for each other.
    g_main_loop_run(loop);
    worker.join();
    // Released after the join, because the worker still uses the loop to quit it.
    g_main_loop_unref(loop);

    ASSERT_TRUE(script.seen);
    ASSERT_TRUE(chosen);
    EXPECT_EQ(*chosen, temp.path() / "picked");
}

}  // namespace
