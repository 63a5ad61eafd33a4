/*
 * Turns a request for a file to open into a file chooser request whose filter ignores the case of
 * the extension.
 */
#include "shell/gtk_open_dialog.h"

#include <cctype>

#include "shell/file_chooser.h"

namespace shell {
namespace {

/// "*.[cC][sS][vV]" for "csv": files from other systems often carry the extension in capitals.
std::string any_case_pattern(const std::string& extension) {
    std::string pattern = "*.";
    for (const char c : extension) {
        // std::isalpha is undefined for negative values other than EOF, which a plain char can
        // hold.
        const auto u = static_cast<unsigned char>(c);
        // Only letters get a bracket pair; the rest stays as it is, so "mp3" becomes
        // "*.[mM][pP]3".
        if (std::isalpha(u) != 0)
            pattern += {'[', static_cast<char>(std::tolower(u)), static_cast<char>(std::toupper(u)), ']'};
        else
            pattern += c;
    }
    return pattern;
}

}  // namespace

std::optional<std::filesystem::path> GtkOpenDialog::ask_open_path(const lib::OpenDialogRequest& request) {
    return run_file_chooser({
        .parent = parent_,
        .action = GTK_FILE_CHOOSER_ACTION_OPEN,
        .title = request.title,
        .filter_name = request.filter_name,
        .filter_pattern = any_case_pattern(request.filter_extension),
        .prepare =
            [&](GtkFileChooser* chooser) {
                // The request is captured by reference, which holds because run_file_chooser
                // returns only after the dialog has closed.
                if (request.folder) gtk_file_chooser_set_current_folder(chooser, request.folder->c_str());
            },
    });
}

}  // namespace shell
