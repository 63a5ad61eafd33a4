#include "shell/bridge.h"

#include <exception>

#include <fmt/format.h>

#include "lib/command_message.h"
#include "shell/page_origin.h"

namespace shell {
namespace {

// Serialised here, once, so that a result the page cannot receive is still an answer.
Reply to_reply(const lib::CommandResult& result) {
    if (!result) return std::unexpected(result.error());
    try {
        return result->dump();
    } catch (const std::exception& e) {
        return std::unexpected(fmt::format("The result could not be sent to the page: {}", e.what()));
    }
}

}  // namespace

void Bridge::handle(std::string_view sender_origin, std::string_view message_json, Answer answer) {
    if (sender_origin != kPageOrigin) {
        answer(std::unexpected("Calls are accepted only from the application's own page."));
        return;
    }
    const auto parsed = util::parse_bounded_json(message_json, lib::kCommandMessageLimits);
    if (!parsed) {
        answer(std::unexpected(fmt::format("Malformed bridge message: {}", parsed.error())));
        return;
    }
    const nlohmann::json& message = *parsed;
    const bool well_formed = message.is_object() && message.contains("cmd") && message["cmd"].is_string() &&
                             (!message.contains("args") || message["args"].is_object() || message["args"].is_null());
    if (!well_formed) {
        answer(std::unexpected(R"(Malformed bridge message: expected {"cmd": text, "args": object})"));
        return;
    }
    const auto& command = message["cmd"].get_ref<const std::string&>();
    const nlohmann::json args =
        message.contains("args") && message["args"].is_object() ? message["args"] : nlohmann::json::object();
    dispatcher_.dispatch(command, args,
                         [answer = std::move(answer)](lib::CommandResult result) { answer(to_reply(result)); });
}

}  // namespace shell
