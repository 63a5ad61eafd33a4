#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace cli {

/// Progress on standard error: on a terminal one line rewritten in place; otherwise (a log, a
/// pipe, a timer's journal) each new text on a line of its own.
class ProgressLine {
public:
    explicit ProgressLine(std::FILE* stream = stderr);
    ~ProgressLine();
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    void show(std::string_view text);
    /// Erases a terminal line, so that the next output starts on a clean line.
    void clear();

private:
    std::FILE* stream_;
    bool terminal_;
    std::string shown_;
};

}  // namespace cli
