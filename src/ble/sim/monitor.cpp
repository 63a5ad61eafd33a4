/*
 * Puts a link round the simulated firmware: when a central can connect, what it discovers and
 * which notifications reach it. Public calls take mutex_ themselves, while helpers such as change,
 * drop_link and find expect it held. Answers do not come back from write: they go to radio_ with
 * the current link number, and deliver later passes them to the open streams if that link still
 * stands and the characteristic is subscribed. A vendor monitor answers written commands, while a
 * standard one sends its measurements on subscription.
 */
#include "ble/sim/monitor.h"

#include <algorithm>
#include <thread>

#include <fmt/format.h>

#include "ble/assigned_uuids.h"
#include "ble/sim/gatt_layout.h"
#include "ble/sim/standard_gatt.h"

namespace ble::sim {
namespace {

Failure not_connected() { return {"Not connected"}; }

// Queued on the radio after a standard monitor's last measurement: the monitor drops the link
// once everything before it went out.
const Notification kHangUp{};

bool by_uuid(const auto& a, const auto& b) { return a.uuid < b.uuid; }

// How soon a stalled standard monitor sends its unconfirmed measurement again: sooner than any
// settling time, so that the transfer never falls quiet.
constexpr std::chrono::milliseconds kIndicationRetry{20};

}  // namespace

// The callback holds this, so the monitor must stay at one address while the radio lives. deliver
// takes mutex_, which callers of send and flood already hold.
Monitor::Monitor(MonitorConfig config)
    : firmware_(std::move(config)),
      radio_([this](const Notification& packet, std::uint64_t link) { deliver(packet, link); }) {}

std::string Monitor::id() const {
    std::lock_guard lock(mutex_);
    return firmware_.config().ble_id;
}

MonitorConfig Monitor::state() const {
    std::lock_guard lock(mutex_);
    return firmware_.state();
}

void Monitor::update(const std::function<void(MonitorConfig&)>& change) {
    std::lock_guard lock(mutex_);
    this->change(change);
}

// Caller holds mutex_. Starting from state rather than config keeps the clock a central has
// written, which load would otherwise overwrite with the old one.
void Monitor::change(const std::function<void(MonitorConfig&)>& change) {
    MonitorConfig config = firmware_.state();
    change(config);
    firmware_.load(std::move(config));
}

void Monitor::load(MonitorConfig config) {
    std::lock_guard lock(mutex_);
    // Nothing is merged here: clock and records in memory are replaced. An open link and its
    // authentication stay.
    firmware_.load(std::move(config));
}

void Monitor::set_advertising(bool advertising) {
    update([advertising](MonitorConfig& config) { config.advertising = advertising; });
}

bool Monitor::connected() const {
    std::lock_guard lock(mutex_);
    return connected_;
}

bool Monitor::authenticated() const {
    std::lock_guard lock(mutex_);
    return connected_ && firmware_.authenticated();
}

std::vector<ReceivedWrite> Monitor::writes() const {
    std::lock_guard lock(mutex_);
    return writes_;
}

std::size_t Monitor::peak_queued() const {
    std::lock_guard lock(mutex_);
    return peak_queued_;
}

void Monitor::vanish() {
    disconnect();
    std::lock_guard lock(mutex_);
    present_ = false;
}

bool Monitor::present() const {
    std::lock_guard lock(mutex_);
    return present_;
}

Result<void> Monitor::connect(Clock::time_point deadline) {
    {
        // The monitor is checked once, so one that starts advertising during the wait still times
        // out. The lock ends with this block, which lets other calls go on during the sleep.
        std::lock_guard lock(mutex_);
        const auto& config = firmware_.config();
        if (connected_) return {};
        if (present_ && config.advertising && !config.faults.connect_timeout) {
            connected_ = true;
            discovered_ = false;
            subscribed_.clear();
            // Packets still queued for the previous link carry the old number and are dropped by
            // deliver.
            ++link_;
            return {};
        }
    }
    // A monitor that does not answer leaves the central waiting for its whole deadline.
    std::this_thread::sleep_until(deadline);
    return std::unexpected(Failure{"Connection attempt timed out", true});
}

void Monitor::disconnect() {
    std::lock_guard lock(mutex_);
    drop_link();
}

// Caller holds mutex_. Streams are closed so that their readers see the end of the link, then
// forgotten; a later link needs new ones. A packet that still arrives for this link is discarded
// by deliver.
void Monitor::drop_link() {
    if (!connected_) return;
    connected_ = false;
    discovered_ = false;
    subscribed_.clear();
    firmware_.on_disconnect();
    radio_.stop_flood();
    for (const auto& weak : streams_) {
        if (auto stream = weak.lock()) stream->close();
    }
    streams_.clear();
}

Result<void> Monitor::discover_services() {
    std::lock_guard lock(mutex_);
    if (!connected_) return std::unexpected(not_connected());
    // Only services and characteristics depend on this flag; find works from the layout alone, so
    // a subscription or write can succeed without discovery.
    discovered_ = true;
    return {};
}

std::vector<Service> Monitor::services() const {
    std::lock_guard lock(mutex_);
    if (!discovered_) return {};
    if (const auto& standard = firmware_.config().standard) return standard_services(*standard);
    std::vector<Service> services{{std::string(assigned::generic_access_service)},
                                  {std::string(assigned::device_information_service)}};
    if (!firmware_.config().faults.no_vendor_service) services.push_back({std::string(gatt::kVendorService)});
    std::ranges::sort(services, by_uuid<Service, Service>);
    return services;
}

std::vector<Characteristic> Monitor::characteristics() const {
    std::lock_guard lock(mutex_);
    return discovered_ ? layout() : std::vector<Characteristic>{};
}

// Caller holds mutex_. Built from the current configuration on each call, so a changed fault or
// quirk shows at once, even in the middle of a link.
std::vector<Characteristic> Monitor::layout() const {
    const auto& config = firmware_.config();
    if (config.standard) return standard_characteristics(*config.standard);
    std::vector<Characteristic> chars{
        {std::string(assigned::device_name), std::string(assigned::generic_access_service), property::read},
        {std::string(assigned::manufacturer_name), std::string(assigned::device_information_service), property::read},
    };
    if (!config.faults.no_vendor_service) {
        const std::string service(gatt::kVendorService);
        chars.push_back({std::string(gatt::kTx), service, gatt::kTxProperties});
        for (auto rx : gatt::kRx) chars.push_back({std::string(rx), service, gatt::kRxProperties});
        if (!config.faults.no_unlock_char) {
            chars.push_back({std::string(gatt::kUnlock), service,
                             config.quirks.unlock_properties.value_or(gatt::kUnlockProperties)});
        }
        for (std::size_t i = 0; i < config.quirks.extra_control_chars; ++i) {
            chars.push_back({gatt::extra_control_uuid(i), service, gatt::kControlProperties});
        }
    }
    std::ranges::sort(chars, by_uuid<Characteristic, Characteristic>);
    return chars;
}

Result<Characteristic> Monitor::find(const std::string& uuid) const {
    if (!connected_) return std::unexpected(not_connected());
    for (auto& characteristic : layout()) {
        if (characteristic.uuid == uuid) return characteristic;
    }
    return std::unexpected(Failure{fmt::format("Characteristic {} not found", uuid)});
}

Result<void> Monitor::subscribe(const std::string& characteristic) {
    std::lock_guard lock(mutex_);
    const auto found = find(characteristic);
    if (!found) return std::unexpected(found.error());
    if ((found->properties & (property::notify | property::indicate)) == 0) {
        return std::unexpected(Failure{fmt::format("Characteristic {} does not notify", characteristic)});
    }
    const auto& config = firmware_.config();
    const bool measurements = config.standard && characteristic == assigned::blood_pressure_measurement;
    if (measurements && config.standard->needs_bond && !config.standard->bonded)
        return std::unexpected(Failure{std::string(gatt::kInsufficientAuthentication)});
    // Must precede the sending, as deliver drops packets of characteristics not subscribed.
    // Subscribing to the measurements a second time sends them again.
    subscribed_.insert(characteristic);
    if (!measurements) return {};
    // Subscribing is what makes a standard monitor send everything it holds.
    const auto delay = std::chrono::milliseconds(config.faults.answer_delay_ms);
    const auto latency = std::chrono::milliseconds(config.latency_ms);
    auto indications = measurement_indications(*config.standard);
    if (config.faults.flood_notifications && !indications.empty()) {
        radio_.flood(indications.front(), link_);
        return {};
    }
    // With five measurements and a stall after 3, the first three go out and the third then
    // repeats every 20 ms. A stall at or beyond the count has no effect.
    if (const auto stall = config.standard->stall_after; stall && *stall < indications.size()) {
        indications.resize(*stall);
        radio_.send(indications, delay, latency, link_);
        radio_.flood(indications.back(), link_, kIndicationRetry);
        return {};
    }
    if (config.standard->hang_up) indications.push_back(kHangUp);
    radio_.send(std::move(indications), delay, latency, link_);
    return {};
}

Result<Stream<Notification>> Monitor::notifications() {
    std::lock_guard lock(mutex_);
    if (!connected_) return std::unexpected(not_connected());
    // streams_ is a list of weak references, so a stream nobody holds any more expires and is
    // swept out on the next call. Nothing is replayed: packets delivered earlier are lost to the
    // new stream, so open it before subscribing.
    auto channel = std::make_shared<Channel<Notification>>();
    std::erase_if(streams_, [](const auto& weak) { return weak.expired(); });
    streams_.push_back(channel);
    return Stream<Notification>(channel);
}

Result<void> Monitor::write(const std::string& characteristic, const Bytes& value, WriteType type) {
    const bool with_response = type == WriteType::with_response;
    // The write's own round trip comes first; the answer's packets follow it.
    if (with_response) std::this_thread::sleep_for(latency());
    // Taken only after the sleep: latency locks for itself, and a held lock would block deliver
    // and the other calls for the whole round trip.
    std::lock_guard lock(mutex_);
    const auto found = find(characteristic);
    if (!found) return std::unexpected(found.error());
    const std::uint8_t needed = with_response ? property::write : property::write_without_response;
    if ((found->properties & needed) == 0) {
        return std::unexpected(Failure{fmt::format("Characteristic {} does not accept writes {}", characteristic,
                                                   with_response ? "with response" : "without response")});
    }
    writes_.push_back({characteristic, value, type});
    if (firmware_.config().standard) return write_standard(*found, value);
    const auto& config = firmware_.config();
    radio_.send(firmware_.on_write(characteristic, value), std::chrono::milliseconds(config.faults.answer_delay_ms),
                std::chrono::milliseconds(config.latency_ms), link_);
    // The command just handled may have switched flooding on, so this is asked after on_write. It
    // stays on until the link drops, and each later write hands the packet to the radio again.
    if (auto packet = firmware_.flood()) radio_.flood(std::move(*packet), link_);
    return {};
}

// Caller holds mutex_ and has checked that the standard configuration is set. Writes to
// characteristics other than the current time succeed without effect.
Result<void> Monitor::write_standard(const Characteristic& characteristic, const Bytes& value) {
    if (characteristic.uuid != assigned::current_time) return {};
    CurrentTime time{};
    if (value.size() != time.size()) return std::unexpected(Failure{"Invalid attribute value length"});
    std::ranges::copy(value, time.begin());
    change([&time](MonitorConfig& config) { config.standard->current_time = time; });
    return {};
}

Result<Bytes> Monitor::read(const std::string& characteristic) {
    std::lock_guard lock(mutex_);
    const auto found = find(characteristic);
    if (!found) return std::unexpected(found.error());
    if ((found->properties & property::read) == 0)
        return std::unexpected(Failure{fmt::format("Characteristic {} does not accept reads", characteristic)});
    const auto& config = firmware_.config();
    if (characteristic == assigned::device_name) {
        const std::string name = config.name.value_or("");
        return Bytes(name.begin(), name.end());
    }
    if (characteristic == assigned::manufacturer_name)
        return Bytes(gatt::kManufacturer.begin(), gatt::kManufacturer.end());
    if (config.standard) {
        if (auto value = standard_read(*config.standard, characteristic)) return *value;
    }
    return Bytes{};
}

Result<void> Monitor::bond() {
    std::lock_guard lock(mutex_);
    if (!connected_) return std::unexpected(not_connected());
    // The bond lives in the configuration, so it outlasts the link; subscribe looks at it before
    // sending measurements. A vendor monitor has nothing to record and still succeeds.
    if (firmware_.config().standard) change([](MonitorConfig& config) { config.standard->bonded = true; });
    return {};
}

std::chrono::milliseconds Monitor::latency() const {
    std::lock_guard lock(mutex_);
    return std::chrono::milliseconds(firmware_.config().latency_ms);
}

void Monitor::deliver(const Notification& packet, std::uint64_t link) {
    std::lock_guard lock(mutex_);
    // A packet queued on link 3 that arrives after a reconnect made link 4 is dropped, even though
    // the monitor is connected.
    if (!connected_ || link != link_) return;
    // Checked before the subscriptions, since the marker's empty UUID is not in that set and would
    // be dropped there.
    if (packet.uuid.empty()) {  // kHangUp
        drop_link();
        return;
    }
    if (!subscribed_.contains(packet.uuid)) return;
    for (const auto& weak : streams_) {
        if (auto stream = weak.lock()) {
            stream->push(packet);
            // Keeps the longest backlog seen on one stream, measured after the push; draining does
            // not lower it.
            peak_queued_ = std::max(peak_queued_, stream->size());
        }
    }
}

std::optional<PeripheralProperties> Monitor::advertisement() const {
    std::lock_guard lock(mutex_);
    const auto& config = firmware_.config();
    if (!present_ || !config.advertising) return std::nullopt;
    return PeripheralProperties{config.name, config.rssi, advertised_services()};
}

std::optional<PeripheralProperties> Monitor::properties() const {
    std::lock_guard lock(mutex_);
    // Unlike advertisement, this answers for a monitor that has stopped advertising, as long as it
    // is present.
    if (!present_) return std::nullopt;
    const auto& config = firmware_.config();
    return PeripheralProperties{config.name, config.rssi, advertised_services()};
}

std::vector<std::string> Monitor::advertised_services() const {
    const auto& config = firmware_.config();
    if (config.standard) return {std::string(assigned::blood_pressure_service)};
    // With nothing advertised, only an empty scan filter matches.
    if (config.faults.no_vendor_service) return {};
    return {std::string(gatt::kVendorService)};
}

bool Monitor::listed() const {
    std::lock_guard lock(mutex_);
    const auto& config = firmware_.config();
    // A connected monitor stays listed after it stops advertising.
    return present_ && config.quirks.listed && (config.advertising || connected_);
}

bool Monitor::matches(const ScanFilter& filter) const {
    // Only the filter is judged here, not whether the monitor is present or advertising. UUIDs are
    // compared as text, so the filter needs the lower-case form.
    if (filter.services.empty()) return true;
    std::lock_guard lock(mutex_);
    return std::ranges::any_of(advertised_services(), [&filter](const std::string& uuid) {
        return std::ranges::find(filter.services, uuid) != filter.services.end();
    });
}

}  // namespace ble::sim
