#pragma once

#include <string>

#include <gtk/gtk.h>

namespace shell_test {

/// What the test saw of the dialog, and how it answers it.
struct DialogScript {
    bool accept = false;
    std::string folder;
    std::string name = "picked";  // typed into a save dialog, chosen in an open dialog
    std::string title;
    std::string current_name;
    std::string filter_name;
    bool seen = false;
};

inline GtkFileChooserDialog* find_dialog() {
    GList* windows = gtk_window_list_toplevels();
    GtkFileChooserDialog* found = nullptr;
    for (GList* item = windows; item != nullptr; item = item->next)
        if (GTK_IS_FILE_CHOOSER_DIALOG(item->data) && gtk_widget_get_visible(GTK_WIDGET(item->data)))
            found = GTK_FILE_CHOOSER_DIALOG(item->data);
    g_list_free(windows);
    return found;
}

// Plays the user: once the dialog is up, note what it shows, type (save) or choose (open) a name
// in the test's folder and press the button. The chooser ignores answers until its folder has loaded.
inline gboolean answer_dialog(gpointer data) {
    auto* script = static_cast<DialogScript*>(data);
    GtkFileChooserDialog* dialog = find_dialog();
    if (dialog == nullptr || !gtk_widget_get_mapped(GTK_WIDGET(dialog))) return G_SOURCE_CONTINUE;
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    if (!script->seen) {
        script->seen = true;
        script->title = gtk_window_get_title(GTK_WINDOW(dialog));
        gchar* name = gtk_file_chooser_get_current_name(chooser);
        script->current_name = name;
        g_free(name);
        if (GtkFileFilter* filter = gtk_file_chooser_get_filter(chooser))
            script->filter_name = gtk_file_filter_get_name(filter);
        if (script->accept) {
            gtk_file_chooser_set_current_folder(chooser, script->folder.c_str());
            if (gtk_file_chooser_get_action(chooser) == GTK_FILE_CHOOSER_ACTION_SAVE)
                gtk_file_chooser_set_current_name(chooser, script->name.c_str());
        }
    }
    if (script->accept) {
        gchar* folder = gtk_file_chooser_get_current_folder(chooser);
        const bool loaded = folder != nullptr && script->folder == folder;
        g_free(folder);
        if (!loaded) return G_SOURCE_CONTINUE;
        if (gtk_file_chooser_get_action(chooser) == GTK_FILE_CHOOSER_ACTION_OPEN) {
            const std::string wanted = script->folder + "/" + script->name;
            gtk_file_chooser_select_filename(chooser, wanted.c_str());
            gchar* selected = gtk_file_chooser_get_filename(chooser);
            const bool chosen = selected != nullptr && wanted == selected;
            g_free(selected);
            if (!chosen) return G_SOURCE_CONTINUE;
        }
    }
    const int response = script->accept ? GTK_RESPONSE_ACCEPT : GTK_RESPONSE_CANCEL;
    gtk_button_clicked(GTK_BUTTON(gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), response)));
    return G_SOURCE_REMOVE;
}

/// Answers the next file dialog as `script` says, from the main loop.
inline void play_next_dialog(DialogScript& script) { g_timeout_add(50, answer_dialog, &script); }

}  // namespace shell_test
