/*
 * Opens the real main window on the embedded page and checks its zoom keys, its sizes and the way
 * it closes. Key presses are built as GDK events and delivered directly, so the zoom can be read
 * straight after each one. The zoom test opens two windows in turn from one configuration, whose
 * store carries the level between them. The closing test is the one that runs the main loop.
 */
#include <gtest/gtest.h>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "lib/dispatcher.h"
#include "lib/embedded_assets.h"
#include "shell/main_window.h"
#include "support/temp_dir.h"

namespace {

// Reports success without opening anything, as a default `expected<void, ...>` holds a value.
const lib::UrlOpener no_opener = [](const std::string&) { return std::expected<void, std::string>(); };

/// Ctrl and `keyval` pressed on `window`, as the toolkit delivers a key from the keyboard.
void press_with_control(GtkWindow* window, guint keyval) {
    GdkDisplay* display = gdk_display_get_default();
    GdkKeymapKey* keys = nullptr;
    gint count = 0;
    // The keymap may offer several keys for one symbol; the first is used, and the array must be
    // freed below.
    ASSERT_TRUE(gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(display), keyval, &keys, &count));
    GdkEvent* event = gdk_event_new(GDK_KEY_PRESS);
    // Freeing the event drops a reference to its window, so it is given one of its own.
    event->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(GTK_WIDGET(window))));
    event->key.keyval = keyval;
    // A key on a shifted level ("+" over "=") comes with Shift held.
    event->key.state = GDK_CONTROL_MASK | (keys[0].level == 1 ? GDK_SHIFT_MASK : 0);
    event->key.hardware_keycode = static_cast<guint16>(keys[0].keycode);
    event->key.group = static_cast<guint8>(keys[0].group);
    event->key.time = GDK_CURRENT_TIME;
    // An event built by hand names no device, so it gets the seat's keyboard, as a real key press
    // would have.
    gdk_event_set_device(event, gdk_seat_get_keyboard(gdk_display_get_default_seat(display)));
    gtk_main_do_event(event);
    gdk_event_free(event);
    g_free(keys);
}

double zoom_of(GtkWindow* window) {
    // The web view is the window's direct and single child, which this cast relies on.
    return webkit_web_view_get_zoom_level(WEBKIT_WEB_VIEW(gtk_bin_get_child(GTK_BIN(window))));
}

TEST(MainWindow, ZoomKeysStepFromHalfToDoubleAndTheNextLaunchStartsWhereTheLastLeft) {
    testing_support::TempDir home;
    auto config = shell::build_shell_config(lib::embedded_assets());
    ASSERT_TRUE(config) << config.error();
    // A store in the temporary folder keeps the user's own setting out of the test and makes the
    // first window start at 1.0. Nothing here creates the `Moravelle` folder beforehand.
    config->zoom = shell::ZoomStore(home / "Moravelle" / "window.ini");
    lib::Dispatcher dispatcher({}, 1);
    shell::Bridge bridge(dispatcher);

    GtkWindow* window = shell::open_main_window(*config, bridge, no_opener);
    EXPECT_DOUBLE_EQ(zoom_of(window), 1.0);
    // The steps are uneven: 1.0 goes to 1.1, 1.25 and 1.5, then back through 1.25 and 1.1. Ctrl+0
    // returns to 1.0, and one more minus gives 0.9. Plus, equal and the keypad keys must all work.
    const std::pair<guint, double> presses[] = {
        {GDK_KEY_plus, 1.1},        {GDK_KEY_equal, 1.25}, {GDK_KEY_KP_Add, 1.5}, {GDK_KEY_minus, 1.25},
        {GDK_KEY_KP_Subtract, 1.1}, {GDK_KEY_0, 1.0},      {GDK_KEY_minus, 0.9},
    };
    for (const auto& [key, expected] : presses) {
        press_with_control(window, key);
        EXPECT_DOUBLE_EQ(zoom_of(window), expected) << gdk_keyval_name(key);
    }
    // Repeated presses have to come to rest exactly at the ends of the range, 0.5 and then 2.0.
    for (int i = 0; i < 5; ++i) press_with_control(window, GDK_KEY_minus);
    EXPECT_DOUBLE_EQ(zoom_of(window), 0.5);
    for (int i = 0; i < 12; ++i) press_with_control(window, GDK_KEY_plus);
    EXPECT_DOUBLE_EQ(zoom_of(window), 2.0);
    // The level is already stored while the window is still open, so it does not depend on an
    // orderly close.
    EXPECT_DOUBLE_EQ(config->zoom->load(), 2.0);
    // Destroying the window would otherwise call `gtk_main_quit`, and no main loop is running in
    // this test.
    g_signal_handlers_disconnect_by_func(window, reinterpret_cast<gpointer>(gtk_main_quit), nullptr);
    gtk_widget_destroy(GTK_WIDGET(window));

    GtkWindow* next = shell::open_main_window(*config, bridge, no_opener);
    EXPECT_DOUBLE_EQ(zoom_of(next), 2.0);
    g_signal_handlers_disconnect_by_func(next, reinterpret_cast<gpointer>(gtk_main_quit), nullptr);
    gtk_widget_destroy(GTK_WIDGET(next));
}

TEST(MainWindow, ShowsThePageEntryAndClosingEndsTheLoop) {
    const auto config = shell::build_shell_config(lib::embedded_assets());
    ASSERT_TRUE(config) << config.error();
    lib::Dispatcher dispatcher({}, 1);
    shell::Bridge bridge(dispatcher);

    GtkWindow* window = shell::open_main_window(*config, bridge, no_opener);
    EXPECT_STREQ(gtk_window_get_title(window), "Moravelle");
    EXPECT_STREQ(gtk_window_get_role(window), "main");
    int width = 0, height = 0;
    gtk_window_get_default_size(window, &width, &height);
    EXPECT_EQ(std::pair(width, height), std::pair(1200, 800));
    GtkWidget* view = gtk_bin_get_child(GTK_BIN(window));
    ASSERT_TRUE(WEBKIT_IS_WEB_VIEW(view));
    // The smallest size is requested on the web view, whereas 1200 by 800 is the window's opening
    // size.
    gtk_widget_get_size_request(view, &width, &height);
    EXPECT_EQ(std::pair(width, height), std::pair(900, 600));
    EXPECT_STREQ(webkit_web_view_get_uri(WEBKIT_WEB_VIEW(view)), "moravelle://app/index.html");

    // Closing as the user does (the delete event) ends the loop; the guard fails a hang.
    g_idle_add(
        +[](gpointer w) -> gboolean {
            // Queued as an idle call, so the close happens once `gtk_main` is running and has a
            // loop to end.
            gtk_window_close(GTK_WINDOW(w));
            return G_SOURCE_REMOVE;
        },
        window);
    bool timed_out = false;
    const guint guard = g_timeout_add_seconds(
        20,
        +[](gpointer flag) -> gboolean {
            *static_cast<bool*>(flag) = true;
            // Leaves a loop that the close did not end; the flag then tells this exit from the
            // proper one.
            gtk_main_quit();
            return G_SOURCE_REMOVE;
        },
        &timed_out);
    gtk_main();
    EXPECT_FALSE(timed_out);
    // The timer points at a local variable, so it must not outlive the test. If it has fired it
    // has already removed itself, and removing it again would be an error.
    if (!timed_out) g_source_remove(guard);
}

}  // namespace
