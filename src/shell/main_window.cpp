/*
 * Builds the top-level window around the page view and starts loading the page. The view comes
 * first, with its message bridge and navigation rules, and the remembered zoom is set before the
 * entry address loads.
 */
#include "shell/main_window.h"

#include "shell/page_view.h"
#include "shell/window_zoom.h"

namespace shell {

GtkWindow* open_main_window(const ShellConfig& config, Bridge& bridge, lib::UrlOpener open_url) {
    WebKitWebView* view = create_page_view(bridge, std::move(open_url));
    const WindowConfig& w = config.window;
    auto* window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    gtk_window_set_role(window, w.label.c_str());
    gtk_window_set_title(window, w.title.c_str());
    gtk_window_set_default_size(window, w.width, w.height);
    gtk_window_set_position(window, GTK_WIN_POS_CENTER);
    // The minimum is requested for the view, and the window cannot be made smaller than its child
    // needs.
    gtk_widget_set_size_request(GTK_WIDGET(view), w.min_width, w.min_height);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    attach_window_zoom(window, view, config.zoom);

    webkit_web_view_load_uri(view, config.entry_uri.c_str());
    gtk_widget_show_all(GTK_WIDGET(window));
    return window;
}

}  // namespace shell
