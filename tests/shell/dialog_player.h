#pragma once

#include <string>

#include <gtk/gtk.h>

namespace shell_test {

/// What the test saw of the dialog, and how it answers it.
struct DialogScript {
    bool accept = false;
    std::string folder;
    std::string pick = "picked";  // typed as the name to save, or the existing file to open
    std::string title;
    std::string current_name;
    std::string filter_name;
    bool starts_in_folder = false;  // an open dialog given a folder: the file is picked once it shows one
    std::string opened_in;          // the folder such a dialog showed first
    bool seen = false;
    bool picked = false;
};

/// The text of a string GTK hands over, freed; "" for none.
inline std::string take_text(gchar* text) {
    std::string taken = text != nullptr ? text : "";
    g_free(text);
    return taken;
}

inline GtkFileChooserDialog* find_dialog() {
    GList* windows = gtk_window_list_toplevels();
    GtkFileChooserDialog* found = nullptr;
    for (GList* item = windows; item != nullptr; item = item->next)
        if (GTK_IS_FILE_CHOOSER_DIALOG(item->data) && gtk_widget_get_visible(GTK_WIDGET(item->data)))
            found = GTK_FILE_CHOOSER_DIALOG(item->data);
    g_list_free(windows);
    return found;
}

// Plays the user: once the dialog is up, note what it shows, pick a name (or a file) in the
// test's folder and press the button. The chooser ignores answers until its folder has loaded.
inline gboolean answer_dialog(gpointer data) {
    auto* script = static_cast<DialogScript*>(data);
    GtkFileChooserDialog* dialog = find_dialog();
    if (dialog == nullptr || !gtk_widget_get_mapped(GTK_WIDGET(dialog))) return G_SOURCE_CONTINUE;
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    const bool saving = gtk_file_chooser_get_action(chooser) == GTK_FILE_CHOOSER_ACTION_SAVE;
    const std::string picked = script->folder + "/" + script->pick;
    if (!script->seen) {
        script->seen = true;
        script->title = gtk_window_get_title(GTK_WINDOW(dialog));
        if (saving) script->current_name = take_text(gtk_file_chooser_get_current_name(chooser));
        if (GtkFileFilter* filter = gtk_file_chooser_get_filter(chooser))
            script->filter_name = gtk_file_filter_get_name(filter);
        if (script->accept && saving) {
            gtk_file_chooser_set_current_folder(chooser, script->folder.c_str());
            gtk_file_chooser_set_current_name(chooser, script->pick.c_str());
        }
    }
    if (script->accept && !saving && !script->picked) {
        if (script->starts_in_folder) {
            // An open dialog names its folder once it has loaded it; the file is picked after that.
            script->opened_in = take_text(gtk_file_chooser_get_current_folder(chooser));
            if (script->opened_in.empty()) return G_SOURCE_CONTINUE;
        }
        gtk_file_chooser_select_filename(chooser, picked.c_str());
        script->picked = true;
    }
    if (script->accept) {
        const bool loaded = saving ? take_text(gtk_file_chooser_get_current_folder(chooser)) == script->folder
                                   : take_text(gtk_file_chooser_get_filename(chooser)) == picked;
        if (!loaded) return G_SOURCE_CONTINUE;
    }
    const int response = script->accept ? GTK_RESPONSE_ACCEPT : GTK_RESPONSE_CANCEL;
    gtk_button_clicked(GTK_BUTTON(gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), response)));
    return G_SOURCE_REMOVE;
}

/// Answers the next file dialog as `script` says, from the main loop.
inline void play_next_dialog(DialogScript& script) { g_timeout_add(50, answer_dialog, &script); }

}  // namespace shell_test
