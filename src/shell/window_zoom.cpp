/*
 * Binds the Control zoom keys to a web view. A key press computes a new level from the view's
 * current one, applies it and then saves it when there is a store. The file is read once, when the
 * keys are attached.
 */
#include "shell/window_zoom.h"

#include <utility>

#include "shell/zoom_steps.h"
#include "util/logging.h"

namespace shell {
namespace {

struct WindowZoom {
    WebKitWebView* view;
    std::optional<ZoomStore> store;
};

constexpr guint kZoomKeys[] = {GDK_KEY_plus,        GDK_KEY_equal, GDK_KEY_KP_Add, GDK_KEY_minus,
                               GDK_KEY_KP_Subtract, GDK_KEY_0,     GDK_KEY_KP_0};

// From 1.0, a plus key gives 1.1 and a minus key 0.9. The default branch stands for the two zero
// keys, the only others registered.
double zoom_after(guint key, double level) {
    switch (key) {
        case GDK_KEY_plus:
        case GDK_KEY_equal:
        case GDK_KEY_KP_Add:
            return zoom_in(level);
        case GDK_KEY_minus:
        case GDK_KEY_KP_Subtract:
            return zoom_out(level);
        default:
            return kDefaultZoom;
    }
}

gboolean on_zoom_key(GtkAccelGroup*, GObject*, guint key, GdkModifierType, gpointer data) {
    auto* zoom = static_cast<WindowZoom*>(data);
    const double level = zoom_after(key, webkit_web_view_get_zoom_level(zoom->view));
    webkit_web_view_set_zoom_level(zoom->view, level);
    if (zoom->store) {
        if (auto saved = zoom->store->save(level); !saved)
            util::logger(util::kLibTarget)->warn("the zoom is not remembered: {}", saved.error());
    }
    return TRUE;
}

}  // namespace

void attach_window_zoom(GtkWindow* window, WebKitWebView* view, std::optional<ZoomStore> store) {
    // The store has to be read before the next line moves it away.
    if (store) webkit_web_view_set_zoom_level(view, store->load());
    auto* zoom = new WindowZoom{view, std::move(store)};
    // The key closures hold this pointer without owning it; the window owns it and deletes it at
    // its own end.
    g_object_set_data_full(G_OBJECT(window), "moravelle-zoom", zoom,
                           [](gpointer data) { delete static_cast<WindowZoom*>(data); });

    GtkAccelGroup* keys = gtk_accel_group_new();
    for (const guint key : kZoomKeys)
        gtk_accel_group_connect(keys, key, GDK_CONTROL_MASK, GTK_ACCEL_VISIBLE,
                                g_cclosure_new(G_CALLBACK(on_zoom_key), zoom, nullptr));
    gtk_window_add_accel_group(window, keys);
    g_object_unref(keys);
}

}  // namespace shell
