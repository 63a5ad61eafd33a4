/*
 * Turns a named call with JSON arguments into one handler run, either at once or as a job in the
 * worker pool, and passes the result or an error text to the reply.
 */
#include "lib/dispatcher.h"

#include <exception>
#include <future>
#include <utility>

#include <fmt/format.h>

namespace lib {
namespace {

CommandResult run_command(const Command& command, const nlohmann::json& json, Services& services) {
    // Arguments that don't decode end the call here; the handler never sees them.
    auto args = decode_args(command.name, command.args, json);
    if (!args) return std::unexpected(args.error());
    // Failures are values; an exception escaping a library is still the call's error, never a crash.
    try {
        return command.run(*args, services);
    } catch (const std::exception& e) {
        return std::unexpected(fmt::format("{}: unexpected error: {}", command.name, e.what()));
    }
}

}  // namespace

Dispatcher::Dispatcher(Services services, std::size_t workers) : services_(std::move(services)), pool_(workers) {}

void Dispatcher::dispatch(std::string_view name, const nlohmann::json& args, Reply reply) {
    const Command* command = find_command(name);
    if (command == nullptr) {
        reply(std::unexpected(fmt::format("Command {} not found", name)));
        return;
    }
    if (command->mode == Mode::on_window_thread) {
        reply(run_command(*command, args, services_));
        return;
    }
    // The job can outlive this call, so args is copied and reply moved in; command can stay a bare
    // pointer because the table is static.
    pool_.post([this, command, args, reply = std::move(reply)] { reply(run_command(*command, args, services_)); });
}

CommandResult Dispatcher::call(std::string_view command, const nlohmann::json& args) {
    std::promise<CommandResult> answer;
    auto future = answer.get_future();
    dispatch(command, args, [&answer](CommandResult result) { answer.set_value(std::move(result)); });
    // Blocks until the reply sets the value; for a window-thread command it is already set when
    // dispatch returns.
    return future.get();
}

}  // namespace lib
