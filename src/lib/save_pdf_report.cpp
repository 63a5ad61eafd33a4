#include "lib/save_pdf_report.h"

#include "lib/save_file.h"

namespace lib {

CommandResult save_pdf_report(const Args& args, Services& services) {
    const auto& bytes = args.bytes("bytes");
    if (bytes.empty()) return std::unexpected("PDF data is empty.");
    return save_through_dialog(services,
                               {
                                   .title = "Save Blood Pressure Report",
                                   .filter_name = "PDF document",
                                   .filter_extension = "pdf",
                                   .suggested_name = args.text("defaultFileName"),
                               },
                               bytes, "Failed to save PDF file");
}

}  // namespace lib
