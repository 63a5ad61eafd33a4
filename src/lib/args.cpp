/*
 * Turns the JSON object sent with a command into typed values, guided by the command's list of
 * specs. Decoding stores an entry for each spec, an empty one when an optional argument is missing
 * or null, and stops at the first argument that does not fit. The accessors then read by key and
 * trust the spec: asking for another type throws, except through the optional ones.
 */
#include "lib/args.h"

#include <cmath>
#include <limits>

#include <fmt/format.h>

namespace lib {
namespace {

// Worded to follow "expected" in the error message of decode_args.
std::string_view type_name(ArgType type) {
    switch (type) {
        case ArgType::integer:
            return "an integer";
        case ArgType::number:
            return "a number";
        case ArgType::boolean:
            return "a boolean";
        case ArgType::text:
            return "a text";
        case ArgType::bytes:
            return "a list of integers 0 to 255";
    }
    return "a value";
}

// Worded to follow "got" in the same message; the signed, unsigned and floating kinds of number
// all take the default branch.
std::string_view json_kind(const nlohmann::json& value) {
    switch (value.type()) {
        case nlohmann::json::value_t::null:
            return "null";
        case nlohmann::json::value_t::boolean:
            return "a boolean";
        case nlohmann::json::value_t::string:
            return "a text";
        case nlohmann::json::value_t::array:
            return "a list";
        case nlohmann::json::value_t::object:
            return "an object";
        default:
            return "a number";
    }
}

// Accepts a number only when its value fits a signed 64-bit integer exactly, whichever way JSON
// spelled it.
std::optional<std::int64_t> as_int64(const nlohmann::json& value) {
    if (value.is_number_integer()) {
        // The library keeps large positive integers as unsigned, and 2^63 read as signed would
        // turn negative, so the limit is checked before the conversion.
        if (value.is_number_unsigned() &&
            value.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return std::nullopt;
        return value.get<std::int64_t>();
    }
    if (value.is_number_float()) {
        // 3.0 is an integer; 3.5 and 2^63 are not.
        const double d = value.get<double>();
        // The lower bound is inclusive because -2^63 is itself a valid value; the upper one is
        // exclusive because the largest valid value, 2^63 - 1, has no exact double. Checking first
        // matters, as casting a double outside the range is undefined behaviour.
        if (std::isfinite(d) && std::trunc(d) == d && d >= -0x1p63 && d < 0x1p63) return static_cast<std::int64_t>(d);
    }
    return std::nullopt;
}

// No value means the JSON does not fit the type. Texts are not parsed as numbers, so "3" is
// refused where 3 is expected.
std::optional<Args::Value> convert(ArgType type, const nlohmann::json& value) {
    switch (type) {
        case ArgType::integer:
            if (auto n = as_int64(value)) return Args::Value{*n};
            return std::nullopt;
        case ArgType::number:
            if (value.is_number()) return Args::Value{value.get<double>()};
            return std::nullopt;
        case ArgType::boolean:
            if (value.is_boolean()) return Args::Value{value.get<bool>()};
            return std::nullopt;
        case ArgType::text:
            if (value.is_string()) return Args::Value{value.get<std::string>()};
            return std::nullopt;
        case ArgType::bytes: {
            if (!value.is_array()) return std::nullopt;
            std::vector<std::uint8_t> bytes;
            bytes.reserve(value.size());
            for (const auto& item : value) {
                const auto n = as_int64(item);
                // One bad item refuses the whole list: [0, 255] passes, [0, 256] and [-1] do not.
                // The check comes before the narrowing cast, which would turn 256 into 0.
                if (!n || *n < 0 || *n > 255) return std::nullopt;
                bytes.push_back(static_cast<std::uint8_t>(*n));
            }
            return Args::Value{std::move(bytes)};
        }
    }
    return std::nullopt;
}

}  // namespace

// Keys that no spec names are ignored rather than refused.
std::expected<Args, std::string> decode_args(std::string_view command, std::span<const ArgSpec> specs,
                                             const nlohmann::json& json) {
    if (!json.is_object())
        return std::unexpected(fmt::format("Invalid arguments for command '{}': expected an object", command));
    Args args;
    for (const ArgSpec& spec : specs) {
        const auto it = json.find(std::string(spec.key));
        // An explicit null counts as missing, so it fails a required argument and leaves an
        // optional one empty.
        if (it == json.end() || it->is_null()) {
            if (spec.required)
                return std::unexpected(
                    fmt::format("Missing required argument '{}' for command '{}'", spec.key, command));
            args.set(spec.key, std::monostate{});
            continue;
        }
        auto value = convert(spec.type, *it);
        if (!value) {
            // Only an integer argument refuses numbers, and then only for their value.
            const bool out_of_range = spec.type == ArgType::integer && it->is_number();
            return std::unexpected(fmt::format(
                "Invalid argument '{}' for command '{}': expected {}, got {}", spec.key, command, type_name(spec.type),
                out_of_range ? std::string_view("a number out of range") : json_kind(*it)));
        }
        args.set(spec.key, std::move(*value));
    }
    return args;
}

void Args::set(std::string_view key, Value value) { values_.insert_or_assign(std::string(key), std::move(value)); }

const Args::Value& Args::get(std::string_view key) const {
    // Static because the function returns a reference, which must stay valid after the call.
    static const Value absent;
    const auto it = values_.find(key);
    return it == values_.end() ? absent : it->second;
}

// These throw std::bad_variant_access when the argument is empty or of another type, so they suit
// required arguments read with the type in their spec.
std::int64_t Args::integer(std::string_view key) const { return std::get<std::int64_t>(get(key)); }
bool Args::boolean(std::string_view key) const { return std::get<bool>(get(key)); }
const std::string& Args::text(std::string_view key) const { return std::get<std::string>(get(key)); }
const std::vector<std::uint8_t>& Args::bytes(std::string_view key) const {
    return std::get<std::vector<std::uint8_t>>(get(key));
}

// Gives nothing for a missing or null argument, and also for one decoded as another type.
std::optional<std::string> Args::optional_text(std::string_view key) const {
    if (const auto* s = std::get_if<std::string>(&get(key))) return *s;
    return std::nullopt;
}

std::optional<double> Args::optional_number(std::string_view key) const {
    if (const auto* d = std::get_if<double>(&get(key))) return *d;
    return std::nullopt;
}

}  // namespace lib
