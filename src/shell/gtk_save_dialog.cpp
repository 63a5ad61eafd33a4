#include "shell/gtk_save_dialog.h"

#include "shell/file_chooser.h"

namespace shell {

std::optional<std::filesystem::path> GtkSaveDialog::ask_save_path(const lib::SaveDialogRequest& request) {
    GtkFileChooserNative* dialog = new_file_chooser(
        parent_, {GTK_FILE_CHOOSER_ACTION_SAVE, request.title, request.filter_name, request.filter_extension});
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    gtk_file_chooser_set_current_name(chooser, request.suggested_name.c_str());
    return run_file_chooser(dialog);
}

}  // namespace shell
