// Feeds arbitrary text, read as a command's arguments the way the bridge and the dev server read
// it, to the argument decoder: one argument of each type, required and optional, under keys
// like the command table's.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "lib/args.h"
#include "lib/command_message.h"

namespace {

using lib::ArgSpec;
using lib::ArgType;

constexpr ArgSpec kSpecs[] = {
    {"personId", ArgType::integer},       {"name", ArgType::text},
    {"weightKg", ArgType::number},        {"bytes", ArgType::bytes},
    {"limit", ArgType::integer, false},   {"notes", ArgType::text, false},
    {"heightCm", ArgType::number, false}, {"extraBytes", ArgType::bytes, false},
    {"commit", ArgType::boolean},         {"dryRun", ArgType::boolean, false},
};

/// A decoded argument holds the value it was given, in its declared type; the accessors throw
/// (and so stop the fuzzer) on any other.
void check_decoded(const ArgSpec& spec, const lib::Args& args, const nlohmann::json& given) {
    if (given.is_null()) {
        if (spec.type == ArgType::text && args.optional_text(spec.key)) __builtin_trap();
        if (spec.type == ArgType::number && args.optional_number(spec.key)) __builtin_trap();
        return;
    }
    switch (spec.type) {
        case ArgType::integer:
            if (static_cast<double>(args.integer(spec.key)) != given.get<double>()) __builtin_trap();
            break;
        case ArgType::number:
            if (args.optional_number(spec.key) != given.get<double>()) __builtin_trap();
            break;
        case ArgType::boolean:
            if (args.boolean(spec.key) != given.get<bool>()) __builtin_trap();
            break;
        case ArgType::text:
            if (args.text(spec.key) != given.get<std::string>()) __builtin_trap();
            break;
        case ArgType::bytes:
            if (args.bytes(spec.key).size() != given.size()) __builtin_trap();
            break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto json = util::parse_bounded_json(text, lib::kCommandMessageLimits);
    if (!json) return 0;
    for (const ArgSpec& spec : kSpecs) {
        const auto args = lib::decode_args("fuzz", std::span(&spec, 1), *json);
        if (!args) continue;
        if (!json->is_object()) __builtin_trap();
        const auto found = json->find(std::string(spec.key));
        const nlohmann::json given = found == json->end() ? nlohmann::json() : *found;
        // Only an optional argument may be left out.
        if (given.is_null() && spec.required) __builtin_trap();
        check_decoded(spec, *args, given);
    }
    return 0;
}
