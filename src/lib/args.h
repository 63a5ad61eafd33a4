#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace lib {

enum class ArgType { integer, number, boolean, text, bytes };

struct ArgSpec {
    std::string_view key;  // camel case, as the page sends it
    ArgType type;
    bool required = true;
};

/// A command's arguments after decoding: every required one is present and typed,
/// so the accessors cannot fail for keys listed in the command's specs.
class Args {
public:
    using Value = std::variant<std::monostate, std::int64_t, double, bool, std::string, std::vector<std::uint8_t>>;

    std::int64_t integer(std::string_view key) const;
    bool boolean(std::string_view key) const;
    const std::string& text(std::string_view key) const;
    const std::vector<std::uint8_t>& bytes(std::string_view key) const;
    std::optional<std::string> optional_text(std::string_view key) const;
    std::optional<double> optional_number(std::string_view key) const;

    void set(std::string_view key, Value value);

private:
    const Value& get(std::string_view key) const;
    std::map<std::string, Value, std::less<>> values_;
};

/// Decodes `json` against `specs` in their order; the first failure is the call's error.
std::expected<Args, std::string> decode_args(std::string_view command, std::span<const ArgSpec> specs,
                                             const nlohmann::json& json);

}  // namespace lib
