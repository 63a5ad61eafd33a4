/*
 * Obtains a peripheral handle for one BLE id by trying cheap sources before costly ones. A gate
 * call starts from a snapshot of the last-seen cache, which decides whether the adapter is asked
 * without a scan and which fallbacks apply later. A scan feeds the last-seen and handle caches as
 * events arrive. Null from a helper means that the next source is tried, while an error passed up
 * by one ends the gate. The outer wrapper recognises a dead event stream by a marker in the error
 * text, re-creates the adapter and runs the gate again.
 */
#include "monitor_link/gate.h"

#include <deque>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "ble/scan_session.h"
#include "monitor_link/diagnostics/optional_text.h"
#include "monitor_link/link.h"
#include "monitor_link/lookup.h"
#include "monitor_link/recent_names.h"
#include "monitor_store/identifiers.h"
#include "util/logging.h"

namespace monitor_link {
namespace {

using diagnostics::optional_text;

/// What one pre-connect scan learnt about the target and its neighbours.
struct ScanState {
    // Set only from an event whose peripheral was listed with readable properties, so it can stay
    // null although the target was heard.
    PeripheralPtr found_peripheral;
    // Time of the latest target event, recorded even when that event gave no handle.
    std::optional<ble::Clock::time_point> target_seen_at;
    std::optional<std::string> target_name;
    std::optional<std::int16_t> target_rssi;
    // Counts discovered and updated events of every device, which tells a silent radio from a
    // missing target in the logs.
    std::uint32_t scan_events_observed = 0;
    // True once any device in the scan had a matching name, not necessarily the target.
    bool blesmart_name_match = false;
    bool event_receiver_died = false;
    bool timed_out = false;
    std::deque<std::string> recent_names;
};

// A time stamp later than now gives 0; without the clamp the cast to unsigned would turn a small
// negative age into a huge one.
std::uint64_t ms_since(ble::Clock::time_point since) {
    const auto age = std::max(ble::Clock::now() - since, ble::Clock::duration::zero());
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(age).count());
}

// optional_text has signed and unsigned 64-bit overloads, and a 16-bit optional would convert to
// both, making the call ambiguous.
std::optional<std::int64_t> widen(std::optional<std::int16_t> rssi) {
    if (!rssi) return std::nullopt;
    return *rssi;
}

std::string name_or_unknown(const std::optional<std::string>& name) {
    return name && !name->empty() ? *name : std::string("<unknown>");
}

// The message goes in as an argument, not as the format string, because it can hold a device name
// with braces in it.
void warn(std::string_view message) { util::logger(util::kOmronTarget)->warn("{}", message); }

// Needs both a handle and a sighting, and an age exactly equal to the limit still counts as fresh.
bool is_fresh(const ScanState& state, std::chrono::milliseconds freshness) {
    return state.found_peripheral && state.target_seen_at && ble::Clock::now() - *state.target_seen_at <= freshness;
}

/// The gate's scan loop: until the time-out, the end of the stream, or a fresh sighting
/// of the target whose handle is known.
void run_scan_loop(Link& link, std::string_view ble_id, ble::Adapter& adapter, ble::Stream<ble::AdapterEvent>& events,
                   ScanState& state) {
    const Timings& timings = link.timings();
    // Fixed once before the loop, so a steady flow of events from other devices cannot prolong the
    // scan.
    const auto deadline = ble::Clock::now() + timings.gate_scan_timeout;
    while (true) {
        auto event = events.next_until(deadline);
        if (!event) {
            if (event.error() == ble::WaitEnd::closed)
                state.event_receiver_died = true;
            else
                state.timed_out = true;
            return;
        }
        if (event->kind != ble::AdapterEventKind::discovered && event->kind != ble::AdapterEventKind::updated) continue;
        ++state.scan_events_observed;
        const std::string& id = event->peripheral_id;
        // Marked before the adapter is queried, so the sighting counts even if the listing fails.
        // Passing no name leaves a name stored earlier untouched.
        mark_ble_seen(link, id, std::nullopt);

        std::optional<std::string> event_name;
        // A failed listing is not an error here: the event still counts as a sighting, only
        // without name, signal strength or handle.
        if (auto peripherals = adapter.peripherals()) {
            for (PeripheralPtr& p : *peripherals) {
                if (p->id() != id) continue;
                auto properties = p->properties();
                // Without properties the handle is not taken either, so the loop goes on waiting
                // for a later event of the target.
                if (!properties || !*properties) break;
                if (const auto& name = (*properties)->local_name) {
                    push_recent_discovered_name(state.recent_names, *name);
                    if (monitor_store::is_blesmart_name(*name)) state.blesmart_name_match = true;
                    event_name = *name;
                }
                if (id == ble_id) {
                    state.found_peripheral = p;
                    // Cached at once, so the handle remains available to later gate calls of the
                    // same adapter generation even if this one fails.
                    cache_peripheral_handle(link, ble_id, p);
                    state.target_rssi = (*properties)->rssi;
                }
                break;
            }
        }
        // The second mark adds the name, if this event supplied one, and moves the sighting time
        // past the adapter query.
        mark_ble_seen(link, id, event_name);

        if (id != ble_id) continue;
        state.target_seen_at = ble::Clock::now();
        // An event without a name keeps the one learnt from an earlier event.
        if (event_name) state.target_name = event_name;
        link_debug(link, fmt::format("preconnect_scan seen ble_id={} rssi={}", ble_id,
                                     optional_text(widen(state.target_rssi))));
        // The sighting time was set just above, so what usually decides here is whether this or an
        // earlier event supplied a handle. A first event without properties keeps the loop
        // running; a second one with them ends it.
        if (is_fresh(state, timings.gate_freshness)) return;
    }
}

/// One gate call: its inputs and what the last-seen cache said when it began.
struct Gate {
    Link& link;
    std::string_view ble_id;
    ble::Adapter& adapter;
    bool after_reinit;
    // Taken before any scan, so sightings made by this gate call do not show in it. Code that
    // needs those must take a new snapshot or read ScanState.
    ScanLastSeenCache::Snapshot initial;

    // False for a target that was never seen, so a true result also guarantees that initial.age_ms
    // may be dereferenced.
    bool seen_within(std::chrono::milliseconds age) const {
        return initial.age_ms && *initial.age_ms <= static_cast<std::uint64_t>(age.count());
    }
    /// Heard lately as a monitor in pairing mode: after a re-initialisation its cached handle is worth a try.
    bool recent_blesmart_sighting() const {
        return seen_within(link.timings().recent_age) && initial.name && monitor_store::is_blesmart_name(*initial.name);
    }
};

/// After a re-initialisation: the cached handle, when it still answers.
PeripheralPtr cached_handle_bypass(const Gate& gate) {
    Link& link = gate.link;
    const std::uint64_t gen = link.adapter_gen().load();
    PeripheralPtr cached = cached_peripheral_handle(link, gate.ble_id);
    if (!cached) {
        link_debug(link, fmt::format("preconnect_gate bypass=cached_peripheral miss ble_id={} current_gen={}",
                                     gate.ble_id, gen));
        return nullptr;
    }
    // Reading the properties serves as the test of whether the handle still works. Only an error
    // fails it; a successful answer without properties passes, and the name is then logged as
    // unknown.
    auto properties = cached->properties();
    if (!properties) {
        link_debug(link, fmt::format("preconnect_gate bypass=cached_peripheral ok=false ble_id={} error={}",
                                     gate.ble_id, properties.error().message));
        // Dropped so that the later fallbacks of this same pass do not pick up the handle that has
        // just failed.
        drop_cached_peripheral_handle(link, gate.ble_id);
        return nullptr;
    }
    std::optional<std::string> name;
    if (*properties) name = (*properties)->local_name;
    mark_ble_seen(link, gate.ble_id, name);
    cache_peripheral_handle(link, gate.ble_id, cached);
    // One number serves for both generations because the cache returns only entries stamped with
    // the current generation.
    link_debug(link, fmt::format("preconnect_gate bypass allowed cached_gen={} current_gen={} ble_id={} name={}", gen,
                                 gen, gate.ble_id, name_or_unknown(name)));
    return cached;
}

/// A sighting recent enough to skip the scan: the adapter's own list, else (after a
/// re-initialisation) the cached handle of a monitor in pairing mode.
PeripheralPtr lookup_without_scan(const Gate& gate) {
    // Must be called only after seen_within has returned true, since the age is dereferenced
    // without a check. A null result is no failure: the gate goes on to the full scan.
    Link& link = gate.link;
    link_debug(link, fmt::format("preconnect_scan skipped ble_id={} cached_last_seen_age_ms={}", gate.ble_id,
                                 *gate.initial.age_ms));
    if (PeripheralPtr found = find_peripheral_and_mark_seen(link, gate.ble_id, gate.adapter)) return found;
    if (gate.after_reinit && gate.recent_blesmart_sighting()) {
        if (PeripheralPtr cached = cached_peripheral_handle(link, gate.ble_id)) {
            warn(fmt::format(
                "preconnect_scan skip_fallback ble_id={} reason=peripheral_not_found using_cached_handle=true",
                gate.ble_id));
            return cached;
        }
    }
    link_debug(link, fmt::format("preconnect_scan skip_fallback ble_id={} reason=peripheral_not_found", gate.ble_id));
    return nullptr;
}

/// Scans until the target is freshly seen with a known handle, the time-out, or the end of
/// the event stream, which is an error the callers answer with a re-initialisation.
std::expected<ScanState, std::string> pre_connect_scan(const Gate& gate) {
    Link& link = gate.link;
    const Timings& timings = link.timings();
    // The event stream is opened before the scan starts, so the first sightings have somewhere to
    // arrive.
    auto events = gate.adapter.events();
    if (!events) return std::unexpected(fmt::format("Failed to get adapter events: {}", events.error().message));
    ScanState state;
    {
        // The inner block ends the session's lifetime before the outcome is examined and before
        // the later lookups, one of which may scan again.
        auto scan = ble::ScanSession::start(gate.adapter);
        if (!scan) return std::unexpected(fmt::format("Failed to start scan: {}", scan.error().message));
        run_scan_loop(link, gate.ble_id, gate.adapter, *events, state);
    }

    if (state.event_receiver_died) {
        link_debug(link, fmt::format("preconnect_scan stream_closed ble_id={} reason=event_receiver_died "
                                     "scan_events_observed={}",
                                     gate.ble_id, state.scan_events_observed));
    }
    if (state.timed_out) {
        std::optional<std::uint64_t> age;
        // The target can have been heard without yielding a handle, so a time-out may well be
        // logged with seen=true and an age.
        if (state.target_seen_at) age = ms_since(*state.target_seen_at);
        link_debug(link, fmt::format("preconnect_scan timeout ble_id={} timeout_ms={} rssi={} seen={} "
                                     "last_seen_age_ms={} scan_events_observed={} blesmart_name_match={}",
                                     gate.ble_id, timings.gate_scan_timeout.count(),
                                     optional_text(widen(state.target_rssi)), state.target_seen_at.has_value(),
                                     optional_text(age), state.scan_events_observed, state.blesmart_name_match));
    }
    // A time-out is returned as an ordinary state for the fallbacks to work on, but a closed
    // stream is an error. Its text must contain kEventReceiverDied, because
    // find_peripheral_with_gate_reinit_once searches for that marker to decide on a second pass.
    if (state.event_receiver_died) {
        return std::unexpected(
            fmt::format("Device '{}' preconnect event stream closed unexpectedly ({} "
                        "scan_events_observed={} blesmart_name_match={})",
                        gate.ble_id, kEventReceiverDied, state.scan_events_observed, state.blesmart_name_match));
    }
    return state;
}

/// The adapter may have learnt the handle during the scan even without a fresh sighting.
PeripheralPtr post_scan_lookup(const Gate& gate) {
    PeripheralPtr found = find_peripheral_and_mark_seen(gate.link, gate.ble_id, gate.adapter);
    if (found)
        link_debug(gate.link, fmt::format("preconnect_gate bypass=peripheral_lookup ok=true ble_id={}", gate.ble_id));
    return found;
}

/// A target heard lately (perhaps during the scan) gets the lookup with its short rescan.
PeripheralPtr short_scan_retry(const Gate& gate) {
    Link& link = gate.link;
    // A new snapshot is needed because the scan may have marked the target since the gate began. A
    // target with no age at the start but heard 2 s ago during the scan now has an age of about
    // 2000 ms and qualifies if recent_age allows it.
    const auto again = last_seen_snapshot(link, gate.ble_id);
    if (!again.age_ms || *again.age_ms > static_cast<std::uint64_t>(link.timings().recent_age.count())) return nullptr;
    link_debug(link, fmt::format("preconnect_gate peripheral_not_found short_scan_retry ble_id={} "
                                 "last_seen_age_ms={}",
                                 gate.ble_id, *again.age_ms));
    auto fresh = fresh_peripheral_lookup(link, gate.ble_id, gate.adapter);
    if (fresh) return *fresh;
    // The lookup error is only logged, so the remaining fallbacks still get their turn.
    link_debug(link,
               fmt::format("preconnect_gate short_scan_retry failed ble_id={} error={}", gate.ble_id, fresh.error()));
    return nullptr;
}

/// For a target heard lately before the gate began: a handle from the scan, the adapter's
/// list, or (after a re-initialisation, for a monitor in pairing mode) the cached handle.
/// Null when none applies and the failure report follows.
std::expected<PeripheralPtr, std::string> recent_sighting_fallback(const Gate& gate, const ScanState& scan) {
    Link& link = gate.link;
    // The caller has checked seen_within, which guarantees that the age is present.
    const std::uint64_t age = *gate.initial.age_ms;
    // Reached with a handle only when its sighting was no longer fresh after the scan; having been
    // heard before the gate began makes up for that.
    if (scan.found_peripheral) {
        warn(fmt::format("preconnect_gate bypass=recent_cache_once ok=true ble_id={} last_seen_age_ms={}", gate.ble_id,
                         age));
        cache_peripheral_handle(link, gate.ble_id, scan.found_peripheral);
        return scan.found_peripheral;
    }
    if (PeripheralPtr found = find_peripheral_and_mark_seen(link, gate.ble_id, gate.adapter)) {
        warn(fmt::format("preconnect_gate bypass=recent_cache_once ok=true ble_id={} last_seen_age_ms={}", gate.ble_id,
                         age));
        return found;
    }
    // On a first pass, or for a target without a matching recent name, cached handles are not
    // consulted and null leads to the general failure report.
    if (!(gate.after_reinit && gate.recent_blesmart_sighting())) {
        warn(
            fmt::format("preconnect_gate bypass=recent_cache_once ok=false ble_id={} reason=peripheral_not_found "
                        "last_seen_age_ms={}",
                        gate.ble_id, age));
        return nullptr;
    }
    if (PeripheralPtr cached = cached_peripheral_handle(link, gate.ble_id)) {
        warn(fmt::format("preconnect_gate bypass=recent_cache_direct_connect ok=true ble_id={} last_seen_age_ms={}",
                         gate.ble_id, age));
        return cached;
    }
    warn(
        fmt::format("preconnect_gate bypass=recent_cache_direct_connect ok=false ble_id={} "
                    "reason=cached_handle_missing last_seen_age_ms={}",
                    gate.ble_id, age));
    // An error instead of null, so the caller returns this specific advice and skips the general
    // failure report.
    return std::unexpected(
        fmt::format("Device '{}' was seen recently as BLEsmart_* but could not be resolved "
                    "after adapter reinit. Press and hold the Bluetooth/transfer button "
                    "until '-P-' flashes, then retry.",
                    gate.ble_id));
}

/// The gate's error: what it knew of the target, as advice when it was heard lately.
std::string failure_report(const Gate& gate, const ScanState& scan) {
    Link& link = gate.link;
    const Timings& timings = link.timings();
    // A sighting during the scan replaces the older one from the snapshot: with 40000 ms at the
    // start and an event 1500 ms ago, the report says 1500.
    std::optional<std::uint64_t> age = gate.initial.age_ms;
    if (scan.target_seen_at) age = ms_since(*scan.target_seen_at);
    // The name from the scan wins over the remembered one.
    const std::string name = scan.target_name.value_or(gate.initial.name.value_or("<unknown>"));
    const std::string age_text = age ? fmt::format("{}", *age) : std::string("never");
    std::string names;
    for (const std::string& n : scan.recent_names) names += (names.empty() ? "" : ", ") + n;
    link_debug(link, fmt::format("preconnect_gate debug ble_id={} recent_discovered_names={}", gate.ble_id,
                                 names.empty() ? std::string("<none>") : names));
    const std::string detail = fmt::format(
        "last_seen_age_ms={} last_seen_name={} scan_events_observed={} blesmart_name_match={} event_receiver_died={} "
        "scan_timeout_ms={} freshness_ms={}",
        age_text, name, scan.scan_events_observed, scan.blesmart_name_match, scan.event_receiver_died,
        timings.gate_scan_timeout.count(), timings.gate_freshness.count());
    warn(fmt::format("preconnect_gate fail ble_id={} {}", gate.ble_id, detail));
    // The two texts give different advice: a target heard within recent_age is probably present
    // but not resolved, so the user is told to use transfer mode; otherwise the advice is to scan
    // again, with the details attached.
    if (age && *age <= static_cast<std::uint64_t>(timings.recent_age.count())) {
        return fmt::format(
            "Peripheral handle not available from adapter yet (CoreBluetooth "
            "caching/race). Device '{}' was recently seen as '{}' ({}ms ago). Put "
            "device in transfer mode (press TRANSFER so '-P-' flashes) and retry.",
            gate.ble_id, name, *age);
    }
    return fmt::format(
        "Device '{}' failed preconnect scan gate ({}). Re-scan and ensure it is "
        "advertising.",
        gate.ble_id, detail);
}

}  // namespace

std::expected<PeripheralPtr, std::string> find_peripheral_with_gate(Link& link, std::string_view ble_id,
                                                                    ble::Adapter& adapter, GatePass pass) {
    const Timings& timings = link.timings();
    // The snapshot must be taken here, before the bypass below marks the target as seen and
    // changes the cache.
    const Gate gate{link, ble_id, adapter, pass == GatePass::after_reinit, last_seen_snapshot(link, ble_id)};
    if (gate.after_reinit) {
        if (PeripheralPtr cached = cached_handle_bypass(gate)) return cached;
    }
    if (gate.seen_within(timings.skip_scan_age)) {
        if (PeripheralPtr found = lookup_without_scan(gate)) return found;
    }

    auto scan = pre_connect_scan(gate);
    if (!scan) return std::unexpected(scan.error());
    // Checked again because time has passed since the loop ended, and because the loop also ends
    // on a time-out.
    if (is_fresh(*scan, timings.gate_freshness)) {
        cache_peripheral_handle(link, ble_id, scan->found_peripheral);
        return scan->found_peripheral;
    }

    if (PeripheralPtr found = post_scan_lookup(gate)) return found;
    if (PeripheralPtr found = short_scan_retry(gate)) return found;
    if (gate.seen_within(timings.recent_age)) {
        auto fallback = recent_sighting_fallback(gate, *scan);
        // An error or a real handle is final; only a null handle falls through to the failure
        // report.
        if (!fallback || *fallback) return fallback;
    }
    return std::unexpected(failure_report(gate, *scan));
}

std::expected<PeripheralPtr, std::string> find_peripheral_with_gate_reinit_once(Link& link, std::string_view ble_id,
                                                                                ble::Adapter& adapter,
                                                                                GatePass retry_pass) {
    auto found = find_peripheral_with_gate(link, ble_id, adapter, GatePass::first);
    // Success and all errors without the marker are returned unchanged, so an ordinary time-out
    // does not cost an adapter re-creation.
    if (found || found.error().find(kEventReceiverDied) == std::string::npos) return found;
    auto fresh = reinitialize_adapter_for_reconnect(link, "event_receiver_died");
    if (!fresh) return std::unexpected(fresh.error());
    // This result is final: if the stream dies again, the error goes to the caller and no third
    // pass follows.
    return find_peripheral_with_gate(link, ble_id, **fresh, retry_pass);
}

std::expected<AdapterPtr, std::string> reinitialize_adapter_for_reconnect(Link& link, std::string_view cause) {
    link_debug(link, fmt::format("reconnect_reinit cause={} state=adapter_recreate", cause));
    // Raised before the new adapter is requested, so that handles stamped with the old generation
    // stop matching: an entry stamped 4 is evicted on lookup once the counter reads 5.
    increment_adapter_gen(link, cause);
    auto adapter = get_adapter(link);
    if (!adapter) return std::unexpected(adapter.error());
    // A failed pulse fails the whole re-initialisation, even though an adapter was obtained.
    if (auto scanned = ble::scan_pulse(**adapter, link.timings().reinit_scan_pulse); !scanned)
        return std::unexpected(
            fmt::format("Failed to restart BLE scan after reconnect reinit: {}", scanned.error().message));
    link_debug(link, fmt::format("reconnect_reinit cause={} state=adapter_ready", cause));
    return adapter;
}

}  // namespace monitor_link
