#include "shell/gtk_save_dialog.h"

#include <string>

namespace shell {

std::optional<std::filesystem::path> GtkSaveDialog::ask_save_path(const lib::SaveDialogRequest& request) {
    GtkFileChooserNative* dialog =
        gtk_file_chooser_native_new(request.title.c_str(), parent_, GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, nullptr);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);

    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, request.filter_name.c_str());
    const std::string pattern = "*." + request.filter_extension;
    gtk_file_filter_add_pattern(filter, pattern.c_str());
    gtk_file_chooser_add_filter(chooser, filter);  // takes the floating reference
    gtk_file_chooser_set_current_name(chooser, request.suggested_name.c_str());

    std::optional<std::filesystem::path> chosen;
    if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
        if (gchar* filename = gtk_file_chooser_get_filename(chooser)) {
            chosen = std::filesystem::path(filename);
            g_free(filename);
        }
    }
    g_object_unref(dialog);
    return chosen;
}

}  // namespace shell
