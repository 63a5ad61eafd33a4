/*
 * Turns scenario JSON into monitor configurations and back, and merges one monitor's JSON into a
 * running world. Parsed objects are walked member by member, and each key selects a reader that
 * yields a value or an error naming the field's path; the first error ends the work. Changes
 * gather in a copy that replaces the configuration only when the whole object was accepted. The
 * writers use the keys that the readers take, so the two sides must change together.
 */
#include "ble/sim/scenario.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <set>
#include <span>

#include <fmt/format.h>

#include "ble/sim/record_slot.h"
#include "ble/sim/scenario_fields.h"
#include "ble/sim/standard_scenario.h"
#include "ble/sim/world.h"
#include "util/bounded_json.h"

namespace ble::sim {
namespace {

using namespace fields;

// Generous bounds; they only keep a scenario from asking the impossible.
constexpr std::int64_t kMaxCount = 1'000'000;
// Bounds both the monitor's latency and the answer delay fault.
constexpr std::int64_t kMaxLatencyMs = 60'000;
constexpr std::size_t kMaxUnlockAnswer = 20;  // one notification of the default MTU
constexpr std::size_t kMaxAckBody = 62;       // a frame of at most four packets

// The two layers of the result mean different things: an error is bad input, while an empty
// optional is an explicit null, which switches the canned answer off.
std::expected<std::optional<Bytes>, std::string> answer_hex(const Json& value, std::string_view field,
                                                            std::size_t max_bytes) {
    if (value.is_null()) return std::optional<Bytes>{};
    const auto problem = fmt::format("must be hex text of at most {} bytes, or null", max_bytes);
    if (!value.is_string()) return fail(field, problem);
    auto bytes = decode_hex(value.get_ref<const std::string&>());
    if (!bytes || bytes->size() > max_bytes) return fail(field, problem);
    return bytes;
}

// A characteristic as the monitor names it: 8-4-4-4-12 lower-case hex digits.
std::expected<std::optional<std::string>, std::string> uuid_or_null(const Json& value, std::string_view field) {
    if (value.is_null()) return std::optional<std::string>{};
    const auto problem = [&] { return fail(field, "must be a UUID in lower case (8-4-4-4-12 hex digits), or null"); };
    if (!value.is_string()) return problem();
    const auto& uuid = value.get_ref<const std::string&>();
    if (uuid.size() != 36) return problem();
    for (std::size_t i = 0; i < uuid.size(); ++i) {
        // The groups of 8, 4, 4, 4 and 12 digits put the dashes at 8, 13, 18 and 23 and make the
        // length 36. The length is checked beforehand, so a text that is merely cut short cannot
        // pass.
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        const char c = uuid[i];
        const bool fits = dash ? c == '-' : (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
        if (!fits) return problem();
    }
    return std::optional<std::string>(uuid);
}

// Reads a counter key such as "0x2A4": the prefix goes, the odd digit count is padded to "02A4",
// and the bytes 0x02 and 0xA4 combine to 0x02A4. The length limit of six characters keeps the
// result within 16 bits.
std::expected<std::uint16_t, std::string> address_key(std::string_view key, std::string_view field) {
    const auto problem = fmt::format("address \"{}\" must be 0x and 1 to 4 hex digits", key);
    if (key.size() < 3 || key.size() > 6 || key[0] != '0' || (key[1] != 'x' && key[1] != 'X'))
        return fail(field, problem);
    std::string digits(key.substr(2));
    if (digits.size() % 2 != 0) digits.insert(0, 1, '0');
    const auto bytes = decode_hex(digits);
    if (!bytes) return fail(field, problem);
    unsigned value = 0;
    for (std::uint8_t b : *bytes) value = value << 8 | b;
    return static_cast<std::uint16_t>(value);
}

std::expected<std::map<std::uint16_t, std::uint32_t>, std::string> counters(const Json& value, std::string_view field) {
    if (!value.is_object()) return fail(field, "must be an object of address: count");
    std::map<std::uint16_t, std::uint32_t> out;
    for (const auto& [key, count] : value.items()) {
        const auto address = address_key(key, field);
        if (!address) return Error(address.error());
        const auto n = integer(count, member(field, key), 0, kMaxCount);
        if (!n) return Error(n.error());
        // A zero count means the fault never fires, so it gets no entry. Two spellings of one
        // address, such as 0x10 and 0x0010, share an entry, and the non-zero count read later
        // stays.
        if (*n > 0) out[*address] = static_cast<std::uint32_t>(*n);
    }
    return out;
}

// A reading comes either as named values or as the raw bytes of a slot. The raw form exists beside
// the other because reading_json falls back to it for slots that decode_slot cannot express.
std::expected<Slot, std::string> reading_slot(const Json& value, std::string_view field) {
    if (!value.is_object()) return fail(field, "must be an object");
    if (value.contains("slot")) {
        // Mixing both forms would leave open which one counts, so the raw slot must stand alone.
        if (value.size() != 1) return fail(field, "a raw slot takes no other field");
        return fixed_hex<kSlotSize>(value["slot"], member(field, "slot"));
    }
    Reading reading;
    for (const auto& [key, item] : value.items()) {
        const std::string name = member(field, key);
        if (key == "taken_at") {
            auto taken_at = text(item, name);
            if (!taken_at) return Error(taken_at.error());
            reading.taken_at = std::move(*taken_at);
        } else if (key == "systolic" || key == "diastolic" || key == "pulse") {
            // This range is only a coarse one that makes the cast to int harmless; encode_slot
            // applies the real limits. A systolic of 300 passes here and is refused there.
            const auto n = integer(item, name, 0, 1000);
            if (!n) return Error(n.error());
            (key == "systolic"    ? reading.systolic
             : key == "diastolic" ? reading.diastolic
                                  : reading.pulse) = static_cast<int>(*n);
        } else {
            return fail(name, "unknown field");
        }
    }
    // Without this check a missing pulse or diastolic would keep its default of 0, which
    // encode_slot accepts as a real value.
    for (std::string_view required : {"taken_at", "systolic", "diastolic", "pulse"}) {
        if (!value.contains(required)) return fail(member(field, required), "required");
    }
    auto slot = encode_slot(reading);
    // The message from encode_slot already starts with the member's name, so joining with a dot
    // completes the path: "user1[2]" and "systolic: must be 25 to 280" give "user1[2].systolic:
    // must be 25 to 280".
    if (!slot) return Error(fmt::format("{}.{}", field, slot.error()));
    return *slot;
}

std::expected<UserArea, std::string> user_area(const Json& value, std::string_view field) {
    if (!value.is_array()) return fail(field, "must be a list of readings");
    if (value.size() > kSlotsPerUser) return fail(field, fmt::format("holds at most {} readings", kSlotsPerUser));
    // The list replaces the whole area instead of merging with the old one. Its index is the slot
    // position, so three readings fill slots 0 to 2 and the other 97 stay empty; an empty list
    // clears the area.
    UserArea area = MonitorConfig::filled_area();
    for (std::size_t i = 0; i < value.size(); ++i) {
        const auto slot = reading_slot(value[i], fmt::format("{}[{}]", field, i));
        if (!slot) return Error(slot.error());
        area[i] = *slot;
    }
    return area;
}

// Only the faults named in the object change; the others keep their values. Members before a bad
// one have already been written when the error returns, so the caller must pass a copy it can
// throw away, as apply_monitor_json does.
std::expected<void, std::string> apply_faults(const Json& value, Faults& faults, std::string_view field) {
    if (!value.is_object()) return fail(field, "must be an object");
    for (const auto& [key, item] : value.items()) {
        const std::string name = member(field, key);
        std::expected<void, std::string> applied;
        // This helper and the three after it read the current item into a target and leave the
        // target alone on failure. They capture item and name by reference, so they are valid only
        // within this pass of the loop.
        const auto flag = [&](bool& target) {
            const auto b = boolean(item, name);
            if (b) target = *b;
            return b ? std::expected<void, std::string>{} : Error(b.error());
        };
        const auto answer = [&](std::optional<Bytes>& target, std::size_t max) {
            auto bytes = answer_hex(item, name, max);
            if (bytes) target = std::move(*bytes);
            return bytes ? std::expected<void, std::string>{} : Error(bytes.error());
        };
        const auto number = [&](std::uint32_t& target, std::int64_t max) {
            const auto n = integer(item, name, 0, max);
            if (n) target = static_cast<std::uint32_t>(*n);
            return n ? std::expected<void, std::string>{} : Error(n.error());
        };
        // The new table replaces the old one, so an address left out loses its remaining count,
        // and an empty object clears the fault.
        const auto table = [&](std::map<std::uint16_t, std::uint32_t>& target) {
            auto map = counters(item, name);
            if (map) target = std::move(*map);
            return map ? std::expected<void, std::string>{} : Error(map.error());
        };
        if (key == "no_vendor_service")
            applied = flag(faults.no_vendor_service);
        else if (key == "no_unlock_char")
            applied = flag(faults.no_unlock_char);
        else if (key == "silent_unlock")
            applied = flag(faults.silent_unlock);
        else if (key == "connect_timeout")
            applied = flag(faults.connect_timeout);
        else if (key == "flood_notifications")
            applied = flag(faults.flood_notifications);
        else if (key == "silent_commands")
            applied = flag(faults.silent_commands);
        else if (key == "declared_length") {
            // Null has to be told apart from a number here: null restores the true length byte,
            // whereas 0 is a value that will be declared.
            if (item.is_null()) {
                faults.declared_length.reset();
            } else if (const auto n = integer(item, name, 0, 255); n) {
                faults.declared_length = static_cast<std::uint8_t>(*n);
            } else {
                // The number read in the condition above is still in scope in this branch, which
                // is how its error can be reported.
                applied = Error(n.error());
            }
        } else if (key == "answer_characteristic") {
            auto uuid = uuid_or_null(item, name);
            if (uuid)
                faults.answer_characteristic = std::move(*uuid);
            else
                applied = Error(uuid.error());
        } else if (key == "answer_delay_ms")
            applied = number(faults.answer_delay_ms, kMaxLatencyMs);
        else if (key == "enter_pairing_answer")
            applied = answer(faults.enter_pairing_answer, kMaxUnlockAnswer);
        else if (key == "program_key_answer")
            applied = answer(faults.program_key_answer, kMaxUnlockAnswer);
        else if (key == "auth_answer")
            applied = answer(faults.auth_answer, kMaxUnlockAnswer);
        else if (key == "time_write_ack")
            applied = answer(faults.time_write_ack, kMaxAckBody);
        else if (key == "drop_responses")
            applied = table(faults.drop_responses);
        else if (key == "bad_checksum")
            applied = table(faults.bad_checksum);
        else if (key == "truncated_block")
            applied = table(faults.truncated_block);
        else if (key == "short_block")
            applied = table(faults.short_block);
        else if (key == "reject_start_tx")
            applied = number(faults.reject_start_tx, kMaxCount);
        else {
            applied = fail(name, "unknown field");
        }
        if (!applied) return applied;
    }
    return {};
}

// Applies one member of a monitor object. Each simple value is parsed completely before it is
// assigned, but faults and the standard profile are handed on and may be changed in part when they
// fail. A key that is absent never gets here, so its setting survives an update.
std::expected<void, std::string> apply_member(const std::string& key, const Json& item, MonitorConfig& config,
                                              std::string_view where) {
    const std::string name = member(where, key);
    if (key == "ble_id") {
        auto id = text(item, name);
        // Wrong type and empty text share one message, since both leave the monitor without a
        // usable id.
        if (!id || id->empty()) return fail(name, "must be non-empty text");
        config.ble_id = std::move(*id);
    } else if (key == "name") {
        if (item.is_null()) {
            config.name.reset();
            return {};
        }
        auto value = text(item, name);
        if (!value) return Error(value.error());
        // Empty text counts as no name, matching monitor_to_json, which writes a missing name as
        // "". Keeping the empty string would turn an unnamed monitor into a named one after saving
        // and loading.
        config.name = value->empty() ? std::nullopt : std::optional(std::move(*value));
    } else if (key == "rssi") {
        const auto n = integer(item, name, -128, 127);
        if (!n) return Error(n.error());
        config.rssi = static_cast<std::int16_t>(*n);
    } else if (key == "advertising" || key == "pairing_mode") {
        const auto b = boolean(item, name);
        if (!b) return Error(b.error());
        (key == "advertising" ? config.advertising : config.pairing_mode) = *b;
    } else if (key == "key") {
        if (item.is_null()) {
            config.key.reset();
            return {};
        }
        const auto value = fixed_hex<16>(item, name);
        if (!value) return Error(value.error());
        config.key = *value;
    } else if (key == "clock") {
        const auto value = fixed_hex<10>(item, name);
        if (!value) return Error(value.error());
        config.clock = *value;
    } else if (key == "user1" || key == "user2") {
        const auto area = user_area(item, name);
        if (!area) return Error(area.error());
        (key == "user1" ? config.user1 : config.user2) = *area;
    } else if (key == "latency_ms") {
        const auto n = integer(item, name, 0, kMaxLatencyMs);
        if (!n) return Error(n.error());
        config.latency_ms = static_cast<std::uint32_t>(*n);
    } else if (key == "faults") {
        // The existing faults are passed in, so an update that names one fault merges with those
        // already set.
        return apply_faults(item, config.faults, name);
    } else if (key == "standard") {
        return apply_standard_json(item, config.standard, name);
    } else {
        return fail(name, "unknown field");
    }
    return {};
}

// Writes the readable form when decode_slot confirms that it reproduces the slot exactly, and the
// raw bytes otherwise. That way unusual slots, and empty ones between readings, survive being
// written and read again.
nlohmann::ordered_json reading_json(const Slot& slot) {
    const auto reading = decode_slot(slot);
    nlohmann::ordered_json out;
    if (!reading) {
        out["slot"] = encode_hex(slot);
        return out;
    }
    out["taken_at"] = reading->taken_at;
    out["systolic"] = reading->systolic;
    out["diastolic"] = reading->diastolic;
    out["pulse"] = reading->pulse;
    return out;
}

nlohmann::ordered_json area_json(const UserArea& area) {
    // Trailing empty slots are implied; empty slots before a used one keep its position.
    const auto last = std::ranges::find_if(area.rbegin(), area.rend(), [](const Slot& s) { return s != kEmptySlot; });
    // The distance from the reverse end is the index of the last used slot plus one. With slots 0
    // and 2 used it is 3, so slot 1 is written too; with no slot used the search stops at the end
    // and the result is 0.
    const auto used = static_cast<std::size_t>(area.rend() - last);
    auto list = nlohmann::ordered_json::array();
    for (std::size_t i = 0; i < used; ++i) {
        list.push_back(reading_json(area[i]));
    }
    return list;
}

nlohmann::ordered_json counters_json(const std::map<std::uint16_t, std::uint32_t>& counters) {
    // Starting from an explicit object makes an empty table come out as {}. A default-constructed
    // value would come out as null, which counters refuses.
    auto out = nlohmann::ordered_json::object();
    for (const auto& [address, count] : counters) out[fmt::format("0x{:04x}", address)] = count;
    return out;
}

}  // namespace

// Applies a partial object on top of the given configuration. It does not demand a ble_id, so
// callers that need one must check for it themselves.
std::expected<void, std::string> apply_monitor_json(const nlohmann::json& object, MonitorConfig& config,
                                                    std::string_view where) {
    if (!object.is_object()) return fail(where, "must be an object");
    MonitorConfig updated = config;
    for (const auto& [key, item] : object.items()) {
        if (auto applied = apply_member(key, item, updated, where); !applied) return applied;
    }
    // Reached only when every member was accepted, so a refused object leaves the caller's
    // configuration untouched.
    config = std::move(updated);
    return {};
}

std::expected<std::vector<MonitorConfig>, std::string> parse_scenario(std::string_view text) {
    const auto parsed = util::parse_bounded_json(text);
    if (!parsed) return Error(parsed.error());
    const Json& document = *parsed;
    if (!document.is_object()) return Error("the scenario must be a JSON object with \"monitors\"");
    for (const auto& [key, item] : document.items()) {
        if (key != "monitors") return fail(key, "unknown field");
    }
    // The order of the two tests matters: indexing a const JSON object with a key it lacks is
    // undefined, so contains has to come first.
    if (!document.contains("monitors") || !document["monitors"].is_array()) {
        return fail("monitors", "must be a list of monitors");
    }
    std::vector<MonitorConfig> monitors;
    std::set<std::string> ids;
    const Json& list = document["monitors"];
    for (std::size_t i = 0; i < list.size(); ++i) {
        const std::string where = fmt::format("monitors[{}]", i);
        // A fresh configuration for each entry keeps settings of one monitor from leaking into the
        // next; whatever an entry omits takes its default.
        MonitorConfig config;
        if (auto applied = apply_monitor_json(list[i], config, where); !applied) return Error(applied.error());
        if (config.ble_id.empty()) return fail(member(where, "ble_id"), "required");
        // The insert fails when the id is already in the set, so one step both records and tests
        // it. It has to happen before the configuration is moved into the list.
        if (!ids.insert(config.ble_id).second) {
            return fail(member(where, "ble_id"), fmt::format("\"{}\" appears twice", config.ble_id));
        }
        monitors.push_back(std::move(config));
    }
    return monitors;
}

std::expected<std::vector<MonitorConfig>, std::string> load_scenario_file(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return Error(fmt::format("Cannot read simulator scenario {}: {}", path.string(), std::strerror(errno)));
    // One byte past the bound is enough for the parser to refuse an oversized file.
    std::string content(util::JsonLimits{}.max_bytes + 1, '\0');
    file.read(content.data(), static_cast<std::streamsize>(content.size()));
    // A file shorter than the buffer puts the stream into a failed state, which is expected here;
    // gcount tells how many bytes arrived. Without the resize the parser would see the padding
    // zeros after the text.
    content.resize(static_cast<std::size_t>(file.gcount()));
    auto monitors = parse_scenario(content);
    if (!monitors) return Error(fmt::format("Invalid simulator scenario {}: {}", path.string(), monitors.error()));
    return monitors;
}

// Writes the current state under the keys that apply_member and apply_faults read. Unset optional
// values other than the name are left out, so loading into a fresh configuration restores them as
// unset, but merging into a monitor that has a key keeps that key. The GATT quirks have no JSON
// key and are not written.
nlohmann::ordered_json monitor_to_json(const MonitorConfig& config) {
    nlohmann::ordered_json out;
    out["ble_id"] = config.ble_id;
    out["name"] = config.name.value_or("");
    out["rssi"] = config.rssi;
    out["advertising"] = config.advertising;
    out["pairing_mode"] = config.pairing_mode;
    if (config.key) out["key"] = encode_hex(*config.key);
    out["clock"] = encode_hex(config.clock);
    out["user1"] = area_json(config.user1);
    out["user2"] = area_json(config.user2);
    out["latency_ms"] = config.latency_ms;
    const Faults& f = config.faults;
    nlohmann::ordered_json faults;
    faults["no_vendor_service"] = f.no_vendor_service;
    faults["no_unlock_char"] = f.no_unlock_char;
    const auto answer = [&](std::string_view key, const std::optional<Bytes>& bytes) {
        // Only answers that are set appear, since an absent one already means the monitor's normal
        // behaviour.
        if (bytes) faults[std::string(key)] = encode_hex(*bytes);
    };
    answer("enter_pairing_answer", f.enter_pairing_answer);
    answer("program_key_answer", f.program_key_answer);
    answer("auth_answer", f.auth_answer);
    faults["silent_unlock"] = f.silent_unlock;
    faults["reject_start_tx"] = f.reject_start_tx;
    faults["drop_responses"] = counters_json(f.drop_responses);
    faults["bad_checksum"] = counters_json(f.bad_checksum);
    faults["truncated_block"] = counters_json(f.truncated_block);
    faults["short_block"] = counters_json(f.short_block);
    answer("time_write_ack", f.time_write_ack);
    faults["connect_timeout"] = f.connect_timeout;
    faults["flood_notifications"] = f.flood_notifications;
    if (f.declared_length) faults["declared_length"] = *f.declared_length;
    if (f.answer_characteristic) faults["answer_characteristic"] = *f.answer_characteristic;
    faults["answer_delay_ms"] = f.answer_delay_ms;
    faults["silent_commands"] = f.silent_commands;
    out["faults"] = std::move(faults);
    if (config.standard) out["standard"] = standard_json(*config.standard);
    return out;
}

nlohmann::ordered_json world_to_json(const World& world) {
    auto list = nlohmann::ordered_json::array();
    // Each state is a separate snapshot, so monitors changed meanwhile may show different moments.
    for (const auto& monitor : world.monitors()) list.push_back(monitor_to_json(monitor->state()));
    // The doubled braces make the JSON library build an object with one member instead of a
    // two-element array.
    return {{"monitors", std::move(list)}};
}

// Updates the monitor with the given id, or adds one when the world has none. The id is checked
// first because it decides between the two.
std::expected<void, std::string> merge_into_world(World& world, const nlohmann::json& object) {
    constexpr std::string_view where = "monitor";
    if (!object.is_object()) return fail(where, "must be an object");
    if (!object.contains("ble_id")) return fail(member(where, "ble_id"), "required");
    const auto id = text(object["ble_id"], member(where, "ble_id"));
    if (!id || id->empty()) return fail(member(where, "ble_id"), "must be non-empty text");
    if (const auto monitor = world.monitor(*id)) {
        std::expected<void, std::string> applied;
        // The callback cannot return a value, so the outcome leaves through the captured variable.
        // When the object is refused the configuration is unchanged, and the update then has
        // nothing to alter. The object carries the id that was just looked up, so it cannot rename
        // the monitor.
        monitor->update([&](MonitorConfig& config) { applied = apply_monitor_json(object, config, where); });
        return applied;
    }
    // A new monitor starts from the defaults and joins the world only after the whole object was
    // accepted.
    MonitorConfig config;
    if (auto applied = apply_monitor_json(object, config, where); !applied) return applied;
    world.add(std::move(config));
    return {};
}

}  // namespace ble::sim
