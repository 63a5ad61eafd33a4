#pragma once

#include <optional>
#include <vector>

#include "lib/open_dialog.h"

namespace shell_test {

/// Answers with a preset path (nothing = the user cancels) and remembers what it was asked.
class FakeOpenDialog final : public lib::OpenDialog {
public:
    std::optional<std::filesystem::path> answer;
    std::vector<lib::OpenDialogRequest> requests;

    std::optional<std::filesystem::path> ask_open_path(const lib::OpenDialogRequest& request) override {
        requests.push_back(request);
        return answer;
    }
};

}  // namespace shell_test
