#pragma once

#include "lib/command_table.h"

namespace lib {

/// `save_pdf_report`: asks the save dialog for a path and writes the report there.
CommandResult save_pdf_report(const Args& args, Services& services);

}  // namespace lib
