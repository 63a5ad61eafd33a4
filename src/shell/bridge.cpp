/*
 * Takes a page message through the origin check, parsing and dispatch, and turns the outcome into
 * a reply. Refusals are answered at once on the calling thread, while results come back through
 * the callback given to the dispatcher. Nothing reaches the dispatcher until both checks have
 * passed.
 */
#include "shell/bridge.h"

#include <exception>

#include <fmt/format.h>

#include "shell/bridge_message.h"
#include "shell/page_origin.h"

namespace shell {
namespace {

// Serialised here, once, so that a result the page cannot receive is still an answer.
Reply to_reply(const lib::CommandResult& result) {
    if (!result) return std::unexpected(result.error());
    try {
        // dump() throws on strings that are not valid UTF-8, and the catch turns that into an
        // error reply.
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
    auto call = parse_bridge_message(message_json);
    if (!call) {
        answer(std::unexpected(call.error()));
        return;
    }
    dispatcher_.dispatch(call->command, call->args,
                         [answer = std::move(answer)](lib::CommandResult result) { answer(to_reply(result)); });
}

}  // namespace shell
