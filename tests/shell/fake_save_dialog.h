#pragma once

#include <optional>
#include <vector>

#include "lib/save_dialog.h"

namespace shell_test {

/// Answers with a preset path (nothing = the user cancels), or passes the question on to
/// `forward_to` when set, and remembers what it was asked.
class FakeSaveDialog final : public lib::SaveDialog {
public:
    std::optional<std::filesystem::path> answer;
    lib::SaveDialog* forward_to = nullptr;
    std::vector<lib::SaveDialogRequest> requests;

    std::optional<std::filesystem::path> ask_save_path(const lib::SaveDialogRequest& request) override {
        requests.push_back(request);
        return forward_to != nullptr ? forward_to->ask_save_path(request) : answer;
    }
};

}  // namespace shell_test
