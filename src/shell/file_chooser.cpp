#include "shell/file_chooser.h"

namespace shell {

GtkFileChooserNative* new_file_chooser(GtkWindow* parent, const FileChooserRequest& request) {
    GtkFileChooserNative* dialog =
        gtk_file_chooser_native_new(request.title.c_str(), parent, request.action, nullptr, nullptr);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, request.filter_name.c_str());
    const std::string pattern = "*." + request.filter_extension;
    gtk_file_filter_add_pattern(filter, pattern.c_str());
    gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(dialog), filter);  // takes the floating reference
    return dialog;
}

std::optional<std::filesystem::path> run_file_chooser(GtkFileChooserNative* dialog) {
    std::optional<std::filesystem::path> chosen;
    if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
        if (gchar* filename = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
            chosen = std::filesystem::path(filename);
            g_free(filename);
        }
    }
    g_object_unref(dialog);
    return chosen;
}

}  // namespace shell
