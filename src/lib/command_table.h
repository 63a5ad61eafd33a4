#pragma once

#include <expected>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "lib/args.h"
#include "lib/services.h"

namespace lib {

using CommandResult = std::expected<nlohmann::ordered_json, std::string>;

/// Where a command runs: quick store work on the window thread, Bluetooth and long work on a worker.
enum class Mode { on_window_thread, on_worker };

using Handler = CommandResult (*)(const Args& args, Services& services);

struct Command {
    std::string_view name;
    std::span<const ArgSpec> args;
    Mode mode;
    Handler run;
};

/// Every command the page can call, by exact name; nullptr when there is none.
const Command* find_command(std::string_view name);
std::span<const Command> all_commands();

}  // namespace lib
