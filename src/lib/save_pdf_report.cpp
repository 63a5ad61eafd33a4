/*
 * Asks where a finished PDF should go and passes its bytes to `save_chosen_file`, which also
 * handles a cancelled dialog. Empty data and an absent dialog are refused before the user is asked
 * anything.
 */
#include "lib/save_pdf_report.h"

#include "lib/save_dialog.h"
#include "lib/save_file.h"

namespace lib {

CommandResult save_pdf_report(const Args& args, Services& services) {
    const auto& bytes = args.bytes("bytes");
    if (bytes.empty()) return std::unexpected("PDF data is empty.");
    if (services.save_dialog == nullptr) return std::unexpected(std::string(kNoSaveDialog));
    const auto chosen = services.save_dialog->ask_save_path({
        .title = "Save Blood Pressure Report",
        .filter_name = "PDF document",
        .filter_extension = "pdf",
        .suggested_name = args.text("defaultFileName"),
    });
    return save_chosen_file(chosen, bytes,
                            {.default_extension = ".pdf", .failure = "Failed to save PDF file", .new_file_mode = 0666});
}

}  // namespace lib
