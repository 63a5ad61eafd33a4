#pragma once

#include <gtk/gtk.h>

#include "lib/save_dialog.h"

namespace shell {

/// The desktop's native save dialog (a portal where one runs), modal over the window.
class GtkSaveDialog final : public lib::SaveDialog {
public:
    /// The window opens after the core is built, so the parent arrives later.
    void set_parent(GtkWindow* parent) { parent_ = parent; }

    std::optional<std::filesystem::path> ask_save_path(const lib::SaveDialogRequest& request) override;

private:
    GtkWindow* parent_ = nullptr;
};

}  // namespace shell
