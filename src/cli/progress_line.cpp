/*
 * Prints progress texts and flushes each at once, remembering the last one so that repeats are
 * dropped and a terminal line is erased only if there is one.
 */
#include "cli/progress_line.h"

#include <unistd.h>

namespace cli {

ProgressLine::ProgressLine(std::FILE* stream) : stream_(stream), terminal_(::isatty(::fileno(stream)) == 1) {}

ProgressLine::~ProgressLine() { clear(); }

void ProgressLine::show(std::string_view text) {
    if (text == shown_) return;
    shown_ = text;
    if (terminal_)
        std::fprintf(stream_, "\r\033[K%s", shown_.c_str());
    else
        std::fprintf(stream_, "%s\n", shown_.c_str());
    std::fflush(stream_);
}

void ProgressLine::clear() {
    if (terminal_ && !shown_.empty()) {
        std::fputs("\r\033[K", stream_);
        std::fflush(stream_);
    }
    // Forgetting the text lets the same one be shown again.
    shown_.clear();
}

}  // namespace cli
