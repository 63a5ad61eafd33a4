#include <gtest/gtest.h>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "lib/dispatcher.h"
#include "lib/embedded_assets.h"
#include "shell/main_window.h"

namespace {

TEST(MainWindow, ShowsThePageEntryAndClosingEndsTheLoop) {
    const auto config = shell::build_shell_config(lib::embedded_assets());
    ASSERT_TRUE(config) << config.error();
    lib::Dispatcher dispatcher({}, 1);
    const lib::UrlOpener no_opener = [](const std::string&) { return std::expected<void, std::string>(); };
    shell::Bridge bridge(dispatcher);

    GtkWindow* window = shell::open_main_window(*config, bridge, no_opener);
    EXPECT_STREQ(gtk_window_get_title(window), "Moravelle");
    EXPECT_STREQ(gtk_window_get_role(window), "main");
    int width = 0, height = 0;
    gtk_window_get_default_size(window, &width, &height);
    EXPECT_EQ(std::pair(width, height), std::pair(1200, 800));
    GtkWidget* view = gtk_bin_get_child(GTK_BIN(window));
    ASSERT_TRUE(WEBKIT_IS_WEB_VIEW(view));
    gtk_widget_get_size_request(view, &width, &height);
    EXPECT_EQ(std::pair(width, height), std::pair(900, 600));
    EXPECT_STREQ(webkit_web_view_get_uri(WEBKIT_WEB_VIEW(view)), "moravelle://app/index.html");

    // Closing as the user does (the delete event) ends the loop; the guard fails a hang.
    g_idle_add(
        +[](gpointer w) -> gboolean {
            gtk_window_close(GTK_WINDOW(w));
            return G_SOURCE_REMOVE;
        },
        window);
    bool timed_out = false;
    const guint guard = g_timeout_add_seconds(
        20,
        +[](gpointer flag) -> gboolean {
            *static_cast<bool*>(flag) = true;
            gtk_main_quit();
            return G_SOURCE_REMOVE;
        },
        &timed_out);
    gtk_main();
    EXPECT_FALSE(timed_out);
    if (!timed_out) g_source_remove(guard);
}

}  // namespace
