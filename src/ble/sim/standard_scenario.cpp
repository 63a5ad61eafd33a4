/*
 * Converts between a scenario's JSON and a StandardProfile, in both directions. Reading copies the
 * current profile, hands the object's members one by one to a helper that knows every key, and
 * stores the copy back only when all of them were accepted. Members that are left out keep the
 * value they had, so a scenario can change a single field. Writing emits every field, with null
 * for an empty optional, which the reading side takes as clearing that field.
 */
#include "ble/sim/standard_scenario.h"

#include "ble/sim/scenario_fields.h"
#include "ble/sim/standard_measurement.h"

namespace ble::sim {
namespace {

using namespace fields;

// More than any monitor holds; it only keeps a scenario from asking the impossible.
constexpr std::size_t kMaxMeasurements = 10'000;

// Handles one key of the object and changes only the field it names. A key that matches no branch
// is an error, so a misspelt member stops the scenario instead of being ignored.
std::expected<void, std::string> apply_member(const std::string& key, const Json& item, StandardProfile& profile,
                                              std::string_view where) {
    const std::string name = member(where, key);
    // Shared by the three yes/no members. The target is assigned only after the value was read as
    // a boolean.
    const auto flag = [&](bool& target) -> std::expected<void, std::string> {
        const auto b = boolean(item, name);
        if (!b) return Error(b.error());
        target = *b;
        return {};
    };
    if (key == "measurements") {
        if (!item.is_array()) return fail(name, "must be a list of measurements");
        // Checked before anything is encoded: 10,000 entries pass, while 10,001 are refused
        // without touching the first one.
        if (item.size() > kMaxMeasurements)
            return fail(name, fmt::format("holds at most {} measurements", kMaxMeasurements));
        // Collected apart and moved in at the end, so the list replaces the earlier one rather
        // than adding to it; an empty list clears it. An entry that fails is named by its
        // zero-based index, so the third one ends in "[2]".
        std::vector<Bytes> measurements;
        for (std::size_t i = 0; i < item.size(); ++i) {
            auto value = encode_measurement(item[i], fmt::format("{}[{}]", name, i));
            if (!value) return Error(value.error());
            measurements.push_back(std::move(*value));
        }
        profile.measurements = std::move(measurements);
    } else if (key == "model_number") {
        // Null clears the optional and returns early. The members without an optional behind them
        // have no such branch and give null to their reader like any other value.
        if (item.is_null()) {
            profile.model_number.reset();
            return {};
        }
        auto model = text(item, name);
        if (!model) return Error(model.error());
        profile.model_number = std::move(*model);
    } else if (key == "features") {
        // The limits are those of a 16-bit unsigned number, 0 to 65535, so the cast below loses
        // nothing.
        const auto n = integer(item, name, 0, 0xFFFF);
        if (!n) return Error(n.error());
        profile.features = static_cast<std::uint16_t>(*n);
    } else if (key == "current_time") {
        if (item.is_null()) {
            profile.current_time.reset();
            return {};
        }
        const auto time = fixed_hex<10>(item, name);
        if (!time) return Error(time.error());
        profile.current_time = *time;
    } else if (key == "needs_bond") {
        return flag(profile.needs_bond);
    } else if (key == "bonded") {
        return flag(profile.bonded);
    } else if (key == "hang_up") {
        return flag(profile.hang_up);
    } else if (key == "stall_after") {
        if (item.is_null()) {
            profile.stall_after.reset();
            return {};
        }
        // Counting starts at 1, so "no stall" has to be written as null and not as 0. The upper
        // limit is the one for the list of measurements.
        const auto n = integer(item, name, 1, kMaxMeasurements);
        if (!n) return Error(n.error());
        profile.stall_after = static_cast<std::uint32_t>(*n);
    } else {
        return fail(name, "unknown field");
    }
    return {};
}

}  // namespace

std::expected<void, std::string> apply_standard_json(const nlohmann::json& value,
                                                     std::optional<StandardProfile>& profile, std::string_view field) {
    // Null and an empty object differ: null removes the profile, while {} keeps an existing one as
    // it is, or creates one with default values.
    if (value.is_null()) {
        profile.reset();
        return {};
    }
    if (!value.is_object()) return fail(field, "must be an object, or null");
    StandardProfile updated = profile.value_or(StandardProfile{});
    for (const auto& [key, item] : value.items()) {
        // The first member that fails ends the loop before the copy is stored, so changes already
        // made by earlier members are dropped with it.
        if (auto applied = apply_member(key, item, updated, field); !applied) return applied;
    }
    profile = std::move(updated);
    return {};
}

// The ordered JSON type keeps members in the order they are assigned here, so reordering these
// lines reorders the output.
nlohmann::ordered_json standard_json(const StandardProfile& profile) {
    nlohmann::ordered_json out;
    auto measurements = nlohmann::ordered_json::array();
    for (const Bytes& value : profile.measurements) measurements.push_back(measurement_json(value));
    out["measurements"] = std::move(measurements);
    // The explicit ordered_json gives both arms of the conditional a common type; a bare string
    // and nullptr would not compile.
    out["model_number"] = profile.model_number ? nlohmann::ordered_json(*profile.model_number) : nullptr;
    out["features"] = profile.features;
    out["current_time"] = profile.current_time ? nlohmann::ordered_json(encode_hex(*profile.current_time)) : nullptr;
    out["needs_bond"] = profile.needs_bond;
    out["bonded"] = profile.bonded;
    out["hang_up"] = profile.hang_up;
    out["stall_after"] = profile.stall_after ? nlohmann::ordered_json(*profile.stall_after) : nullptr;
    return out;
}

}  // namespace ble::sim
