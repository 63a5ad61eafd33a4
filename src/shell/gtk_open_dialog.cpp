#include "shell/gtk_open_dialog.h"

#include "shell/file_chooser.h"

namespace shell {

std::optional<std::filesystem::path> GtkOpenDialog::ask_open_path(const lib::OpenDialogRequest& request) {
    GtkFileChooserNative* dialog = new_file_chooser(
        parent_, {GTK_FILE_CHOOSER_ACTION_OPEN, request.title, request.filter_name, request.filter_extension});
    if (request.folder) gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog), request.folder->c_str());
    return run_file_chooser(dialog);
}

}  // namespace shell
