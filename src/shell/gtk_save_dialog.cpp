/*
 * Describes a save dialog to the shared file chooser and returns the path it gives. The extension
 * comes without its dot: "pdf" makes the pattern "*.pdf".
 */
#include "shell/gtk_save_dialog.h"

#include "shell/file_chooser.h"

namespace shell {

std::optional<std::filesystem::path> GtkSaveDialog::ask_save_path(const lib::SaveDialogRequest& request) {
    return run_file_chooser({
        .parent = parent_,
        .action = GTK_FILE_CHOOSER_ACTION_SAVE,
        .title = request.title,
        .filter_name = request.filter_name,
        .filter_pattern = "*." + request.filter_extension,
        .prepare =
            [&](GtkFileChooser* chooser) {
                // The chooser itself asks before an existing file is picked for replacement.
                gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
                gtk_file_chooser_set_current_name(chooser, request.suggested_name.c_str());
            },
    });
}

}  // namespace shell
