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

/// Hands a web, mail or telephone address to the desktop's default handler.
using UrlOpener = std::function<std::expected<void, std::string>(const std::string& url)>;

/// The page's end of the command bridge, apart from the web view: it admits messages
/// from the packaged page only, answers the shell's own calls (`app_version`, `open_url`)
/// and hands every other `{cmd, args}` to the dispatcher. Each message is answered
/// exactly once, from a worker thread for async commands.
class Bridge {
public:
    Bridge(lib::Dispatcher& dispatcher, UrlOpener open_url);

    void handle(std::string_view sender_origin, std::string_view message_json, Answer answer);

private:
    lib::CommandResult open_url(const nlohmann::json& args) const;

    lib::Dispatcher& dispatcher_;
    UrlOpener open_url_;
};

}  // namespace shell
