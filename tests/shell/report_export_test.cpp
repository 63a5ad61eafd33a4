// The report as the user makes it in the window: the packaged page, a store with readings and
// the native save dialog, under a display (Xvfb).

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "db/temp_home.h"
#include "dialog_player.h"
#include "lib/dispatcher.h"
#include "lib/embedded_assets.h"
#include "page_script.h"
#include "shell/gtk_save_dialog.h"
#include "shell/main_window.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

/// A monitor's wall-clock form of a moment `hours_ago` hours before now.
std::string local_stamp(int hours_ago) {
    const std::time_t moment = std::time(nullptr) - static_cast<std::time_t>(hours_ago) * 3600;
    std::tm local{};
    localtime_r(&moment, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    return text;
}

class ReportExport : public testing::Test {
protected:
    void SetUp() override {
        auto store = testing_db::open_seeded_store();
        const auto person = testing_db::add_person(store, "Mom");
        const auto device = testing_db::add_device(store, person, "BP7250");
        for (int i = 0; i < 21; ++i)
            testing_db::add_reading(store, person, device, local_stamp(2 + 7 * i), 112 + i, 72 + i % 10, 60 + i);

        const auto config = shell::build_shell_config(lib::embedded_assets());
        ASSERT_TRUE(config) << config.error();
        window_ = shell::open_main_window(*config, bridge_, no_opener_);
        dialog_.set_parent(window_);
        view_ = WEBKIT_WEB_VIEW(gtk_bin_get_child(GTK_BIN(window_)));
    }
    void TearDown() override {
        // A dialog that never came must not be answered by a later test.
        if (player_ != 0 && g_main_context_find_source_by_id(nullptr, player_) != nullptr) g_source_remove(player_);
        if (window_ == nullptr) return;
        // Closing the window ends the main loop, so close it from inside one.
        g_idle_add(
            +[](gpointer window) -> gboolean {
                gtk_widget_destroy(GTK_WIDGET(window));
                return G_SOURCE_REMOVE;
            },
            window_);
        gtk_main();
    }

    std::string page(const std::string& body) { return shell_test::run_script(view_, body, 120); }

    /// Waits until `condition`, a script expression, holds in the page; generous, since a busy machine
    /// takes long to load the page and draw its chart.
    bool page_shows(const std::string& condition) {
        return shell_test::spin_until([&] { return page("return " + condition + ";") == "true"; }, 120);
    }

    /// Opens the person and presses "Export PDF" once the chart is drawn.
    void export_report() {
        ASSERT_TRUE(page_shows("document.querySelector('[data-person-card]') !== null")) << "no person card";
        page("document.querySelector('[data-person-card]').click(); return 0;");
        ASSERT_TRUE(
            page_shows("document.body.innerText.includes('21 readings') && "
                       "document.querySelector('.recharts-line') !== null"))
            << "the person view did not draw its chart";
        page("[...document.querySelectorAll('button')].find((b) => b.textContent === 'Export PDF').click(); return 0;");
    }

    bool toast_shows(const std::string& text) {
        return page_shows("[...document.querySelectorAll('[data-sonner-toast]')].some((t) => t.innerText.includes(" +
                          nlohmann::json(text).dump() + "))");
    }

    /// Answers the next save dialog as `user_` says.
    void play_dialog() { player_ = g_timeout_add(50, shell_test::answer_dialog, &user_); }

    testing_db::TempHome home_;
    shell_test::DialogScript user_;
    guint player_ = 0;
    shell::GtkSaveDialog dialog_;
    lib::UrlOpener no_opener_ = [](const std::string&) { return std::expected<void, std::string>(); };
    lib::Dispatcher dispatcher_{lib::Services{.link = nullptr, .save_dialog = &dialog_, .open_url = no_opener_}, 2};
    shell::Bridge bridge_{dispatcher_};
    GtkWindow* window_ = nullptr;
    WebKitWebView* view_ = nullptr;
};

// One window for both answers: the window and its web view are made once per process.
TEST_F(ReportExport, CancellingWritesNothingAndSavingWritesWhereTheUserChose) {
    play_dialog();
    export_report();
    ASSERT_TRUE(toast_shows("PDF export canceled."));
    EXPECT_TRUE(user_.seen);
    EXPECT_EQ(user_.title, "Save Blood Pressure Report");
    EXPECT_TRUE(user_.current_name.starts_with("moravelle-mom-readings-")) << user_.current_name;
    // Not even the web view's own download: nothing under this home is a PDF.
    for (const auto& entry : fs::recursive_directory_iterator(home_.root()))
        EXPECT_NE(entry.path().extension(), ".pdf") << entry.path();

    const testing_support::TempDir folder;
    user_ = shell_test::DialogScript{};
    user_.accept = true;
    user_.folder = folder.path().string();
    play_dialog();
    ASSERT_TRUE(
        page_shows("[...document.querySelectorAll('button')].some((b) => b.textContent === 'Export PDF' && "
                   "!b.disabled)"));
    page("[...document.querySelectorAll('button')].find((b) => b.textContent === 'Export PDF').click(); return 0;");
    const fs::path written = folder.path() / "picked.pdf";
    ASSERT_TRUE(toast_shows("PDF saved to " + written.string()));
    std::ifstream in(written, std::ios::binary);
    const std::string bytes(std::istreambuf_iterator<char>(in), {});
    EXPECT_TRUE(bytes.starts_with("%PDF-"));
    // The web view pictured the chart rather than leaving the placeholder in its place.
    EXPECT_NE(bytes.find("/Subtype /Image"), std::string::npos);
}

}  // namespace
