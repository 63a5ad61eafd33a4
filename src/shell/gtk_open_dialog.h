#pragma once

#include <gtk/gtk.h>

#include "lib/open_dialog.h"

namespace shell {

/// The desktop's native open dialog (a portal where one runs), modal over the window.
class GtkOpenDialog final : public lib::OpenDialog {
public:
    /// The window opens after the core is built, so the parent arrives later.
    void set_parent(GtkWindow* parent) { parent_ = parent; }

    std::optional<std::filesystem::path> ask_open_path(const lib::OpenDialogRequest& request) override;

private:
    GtkWindow* parent_ = nullptr;
};

}  // namespace shell
