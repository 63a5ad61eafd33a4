#pragma once

#include <expected>
#include <functional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "lib/dispatcher.h"

namespace shell {

/// A call's answer as it goes back to the page: the result as JSON text, or the error text.
using Reply = std::expected<std::string, std::string>;
using Answer = std::function<void(Reply)>;

/// The page's end of the command bridge, apart from the web view: it admits messages
/// from the packaged page only and hands each `{cmd, args}` to the dispatcher. Each message
/// is answered exactly once, from a worker thread for commands that run on a worker.
class Bridge {
public:
    explicit Bridge(lib::Dispatcher& dispatcher) : dispatcher_(dispatcher) {}

    void handle(std::string_view sender_origin, std::string_view message_json, Answer answer);

private:
    lib::Dispatcher& dispatcher_;
};

}  // namespace shell
