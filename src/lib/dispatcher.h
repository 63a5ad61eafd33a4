#pragma once

#include <functional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "lib/command_table.h"
#include "lib/services.h"
#include "lib/worker_pool.h"

namespace lib {

using Reply = std::function<void(CommandResult)>;

/// Runs commands by name and answers every call exactly once through its reply:
/// sync commands before `dispatch` returns, on the caller's thread; async commands
/// later, from a worker thread (a transport marshals the answer where it must go).
class Dispatcher {
public:
    explicit Dispatcher(Services services, std::size_t workers = 8);

    void dispatch(std::string_view command, const nlohmann::json& args, Reply reply);

    /// Convenience for callers that want to block until the answer (tests, dev server).
    CommandResult call(std::string_view command, const nlohmann::json& args);

private:
    Services services_;
    WorkerPool pool_;
};

}  // namespace lib
