#pragma once

#include <atomic>
#include <optional>

namespace lib {

/// How far the restore in flight has come, so that the page can ask while its restore call is
/// pending. The restore lock lets only one run at a time; it writes from a worker, the page reads
/// from the window's thread.
class RestoreProgress {
public:
    void set(int percent) { percent_.store(percent); }
    void clear() { percent_.store(kNone); }
    /// Nothing while no restore runs.
    std::optional<int> percent() const {
        const int percent = percent_.load();
        return percent == kNone ? std::nullopt : std::optional(percent);
    }

private:
    static constexpr int kNone = -1;
    std::atomic<int> percent_{kNone};
};

}  // namespace lib
