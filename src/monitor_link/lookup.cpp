/*
 * Turns a Bluetooth id into a peripheral handle, from the cheapest way to the dearest. The
 * adapter's list is searched by id, then by advertised name, and for a device heard recently a
 * short scan is followed by both searches again. Handles that are found go into the link's handle
 * cache. The name search needs a name from the last-seen cache, so a device that has none there
 * can be found by id alone.
 */
#include "monitor_link/lookup.h"

#include <fmt/format.h>

#include "ble/scan_session.h"
#include "monitor_link/connection.h"
#include "monitor_link/diagnostics/optional_text.h"
#include "monitor_link/link.h"
#include "monitor_link/recent_names.h"
#include "monitor_store/identifiers.h"
#include "util/text.h"

namespace monitor_link {
namespace {

using diagnostics::optional_text;

// A failed read and a peripheral without properties give the same empty result, so callers handle
// one case instead of two.
std::optional<ble::PeripheralProperties> read_properties(ble::Peripheral& peripheral) {
    auto properties = peripheral.properties();
    if (!properties || !*properties) return std::nullopt;
    return *properties;
}

// A failed listing gives no candidates instead of an error, and peripherals without a readable
// name are left out. The "BP" test is case-sensitive and looks at the start only: "BP cuff" is a
// candidate, "bp cuff" and "My BP" are not.
std::vector<FallbackCandidate> name_candidates(ble::Adapter& adapter) {
    std::vector<FallbackCandidate> candidates;
    auto peripherals = adapter.peripherals();
    if (!peripherals) return candidates;
    for (PeripheralPtr& p : *peripherals) {
        auto properties = read_properties(*p);
        if (!properties || !properties->local_name) continue;
        const std::string& name = *properties->local_name;
        if (monitor_store::is_blesmart_name(name) || name.starts_with("BP")) candidates.push_back({p->id(), p, name});
    }
    return candidates;
}

/// The name fallback: the one candidate advertising the expected name, if exactly one does.
PeripheralPtr name_fallback(Link& link, std::string_view ble_id, ble::Adapter& adapter,
                            const std::optional<std::string>& expected, bool short_scan) {
    const std::vector<FallbackCandidate> candidates = name_candidates(adapter);
    const std::string prefix = short_scan ? "fresh_lookup short_scan name_fallback" : "fresh_lookup name_fallback";
    const std::string suffix = short_scan ? " duration_secs=" + seconds_text(link.timings().rescan) : std::string();
    // Without an expected name even a single candidate is not taken, since nothing shows that it
    // is the device asked for; the candidates are only logged.
    if (!expected) {
        if (!candidates.empty())
            link_debug(link, fmt::format("{} skipped ble_id={} reason=no_expected_name candidates={}{}", prefix, ble_id,
                                         format_fallback_candidates(candidates), suffix));
        return nullptr;
    }
    // Only the advertised name is trimmed here. The expected name must arrive trimmed, as
    // `fresh_peripheral_lookup` passes it, or equal names would not match.
    std::vector<FallbackCandidate> matches;
    for (const FallbackCandidate& c : candidates)
        if (!expected->empty() && util::ascii_iequal(util::trim(c.name), *expected)) matches.push_back(c);
    // Two devices advertising the same name cannot be told apart, so more than one match is logged
    // as ambiguous and gives null, like no match.
    if (matches.size() == 1) {
        const FallbackCandidate& match = matches.front();
        link_debug(link, short_scan ? fmt::format("{} matched ble_id={} expected_name={} resolved_id={} name={}{}",
                                                  prefix, ble_id, *expected, match.id, match.name, suffix)
                                    : fmt::format("fresh_lookup found method=name_fallback ble_id={} expected_name={} "
                                                  "resolved_id={} name={}",
                                                  ble_id, *expected, match.id, match.name));
        // The sighting and the handle are stored under the matched peripheral's own id, not under
        // the `ble_id` asked for. Callers may therefore receive a peripheral whose id differs from
        // their request.
        mark_ble_seen(link, match.id, match.name);
        cache_peripheral_handle(link, match.id, match.peripheral);
        return match.peripheral;
    }
    if (matches.size() > 1)
        link_debug(link, fmt::format("{} ambiguous ble_id={} expected_name={} candidates={}{}", prefix, ble_id,
                                     *expected, format_fallback_candidates(matches), suffix));
    return nullptr;
}

}  // namespace

std::string format_fallback_candidates(const std::vector<FallbackCandidate>& candidates) {
    std::string out;
    for (const FallbackCandidate& c : candidates) {
        if (!out.empty()) out += ", ";
        out += fmt::format("{}:{}", c.id, c.name);
    }
    return out;
}

// Ids are compared exactly, and the first match ends the search. A failed listing and an absent
// device are both errors, told apart only by their text.
std::expected<PeripheralPtr, std::string> find_peripheral(Link& link, std::string_view ble_id, ble::Adapter& adapter) {
    auto peripherals = adapter.peripherals();
    if (!peripherals)
        return std::unexpected(fmt::format("Failed to list peripherals: {}", peripherals.error().message));
    for (PeripheralPtr& p : *peripherals) {
        if (p->id() != ble_id) continue;
        // The handle is cached before the return below moves it out of the list.
        cache_peripheral_handle(link, ble_id, p);
        return std::move(p);
    }
    return std::unexpected(fmt::format("Device '{}' not found. Make sure it is in range and advertising.", ble_id));
}

PeripheralPtr find_peripheral_and_mark_seen(Link& link, std::string_view ble_id, ble::Adapter& adapter) {
    auto found = find_peripheral(link, ble_id, adapter);
    if (!found) return nullptr;
    // Properties are a bonus here: when they cannot be read the sighting still counts, marked
    // without a name, which leaves an earlier name in place.
    const auto properties = read_properties(**found);
    std::optional<std::string> name = properties ? properties->local_name : std::nullopt;
    std::optional<std::int64_t> rssi;
    if (properties && properties->rssi) rssi = *properties->rssi;
    mark_ble_seen(link, ble_id, name);
    link_debug(link, fmt::format("preconnect_scan lookup_seen ble_id={} rssi={} name={}", ble_id, optional_text(rssi),
                                 name && !name->empty() ? *name : std::string("<unknown>")));
    cache_peripheral_handle(link, ble_id, *found);
    return std::move(*found);
}

std::expected<PeripheralPtr, std::string> fresh_peripheral_lookup(Link& link, std::string_view ble_id,
                                                                  ble::Adapter& adapter) {
    const Timings& timings = link.timings();
    // One snapshot serves the whole lookup: the expected name, the recency test and the messages
    // all come from it, whatever the scan below brings.
    const auto snapshot = last_seen_snapshot(link, ble_id);
    std::optional<std::string> expected;
    if (snapshot.name) {
        const std::string_view trimmed = util::trim(*snapshot.name);
        // A name of blanks only counts as no expected name, which turns the name fallback off.
        if (!trimmed.empty()) expected = std::string(trimmed);
    }

    if (auto found = find_peripheral(link, ble_id, adapter)) {
        link_debug(link, fmt::format("fresh_lookup found ble_id={} method=id_match", ble_id));
        return found;
    }
    if (PeripheralPtr match = name_fallback(link, ble_id, adapter, expected, false)) return match;

    const auto recent_ms = static_cast<std::uint64_t>(timings.recent_age.count());
    // A scan is worth its time only for a device heard lately. With the default `recent_age` an
    // age of 60000 ms still passes, while 60001 ms, or no sighting at all, ends the lookup here.
    if (!snapshot.age_ms || *snapshot.age_ms > recent_ms) {
        link_debug(link, fmt::format("fresh_lookup not_found ble_id={} short_scan=skipped last_seen_age_ms={} "
                                     "reason=not_recently_seen",
                                     ble_id, optional_text(snapshot.age_ms)));
        return std::unexpected(
            fmt::format("Device '{}' not in adapter peripheral list and not recently seen. Ensure "
                        "device is in transfer mode (press TRANSFER so '-P-' flashes).",
                        ble_id));
    }

    const std::string duration_secs = seconds_text(timings.rescan);
    link_debug(link, fmt::format("fresh_lookup short_scan start ble_id={} duration_secs={} last_seen_age_ms={} "
                                 "last_seen_name={}",
                                 ble_id, duration_secs, optional_text(snapshot.age_ms), optional_text(snapshot.name)));
    // A scan that fails ends the lookup with its own error; the list is not searched again.
    if (auto scanned = ble::scan_pulse(adapter, timings.rescan); !scanned)
        return std::unexpected(fmt::format("fresh_lookup short scan start failed: {}", scanned.error().message));

    if (auto found = find_peripheral(link, ble_id, adapter)) {
        link_debug(link,
                   fmt::format("fresh_lookup short_scan found ble_id={} duration_secs={}", ble_id, duration_secs));
        return found;
    }
    // The same expected name is used as before the scan; the flag changes only the wording of the
    // log.
    if (PeripheralPtr match = name_fallback(link, ble_id, adapter, expected, true)) return match;
    link_debug(link, fmt::format("fresh_lookup short_scan not_found ble_id={} duration_secs={} last_seen_name={}",
                                 ble_id, duration_secs, optional_text(snapshot.name)));
    return std::unexpected(fmt::format(
        "Peripheral handle not available from adapter yet (CoreBluetooth caching/race). Device was recently seen as "
        "'{}'. Put device in transfer mode (press TRANSFER so '-P-' flashes) and retry.",
        snapshot.name.value_or("<unknown>")));
}

}  // namespace monitor_link
