/*
 * Tests the BlueZ central against a fake BlueZ on a private D-Bus. The fixture starts the bus,
 * points the system bus address at it, puts the fake on it and then makes the central. A test sets
 * up devices, services or failures on the fake, acts through the central's interfaces, and checks
 * the results, the events and the calls that the fake recorded. Further tests cover how event
 * streams end, bonding through an agent, the stack report and machines without BlueZ.
 */
#include <cstdlib>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "ble/bluez/bluez_agent.h"
#include "ble/bluez/bluez_central.h"
#include "ble/bluez/bluez_stack_report.h"
#include "ble/sim/gatt_layout.h"
#include "ble/sim/world.h"
#include "ble/stack_report.h"
#include "fake_bluez.h"
#include "private_bus.h"
#include "support/error_of.h"
#include "support/temp_dir.h"

namespace ble::bluez::testing {

using testing_support::error_of;
namespace {

using namespace std::chrono_literals;

constexpr const char* kMonitorAddress = "AA:BB:CC:DD:EE:01";
constexpr const char* kOmronService = "ecbe3980-c9a2-11e1-b1bd-0002a5d5c51b";
constexpr const char* kTx = "db5b55e0-aee7-11e1-965e-0002a5d5c51b";
constexpr const char* kRx = "49123040-aee8-11e1-a74d-0002a5d5c51b";
constexpr const char* kUnlock = "b305b680-aee7-11e1-a730-0002a5d5c51b";
// Carries the eight standard property flags at once, so that its mask must come out as 0xff.
constexpr const char* kEveryFlag = "f0000001-0000-1000-8000-00805f9b34fb";
constexpr const char* kDeviceInfo = "0000180a-0000-1000-8000-00805f9b34fb";
constexpr const char* kModelName = "00002a24-0000-1000-8000-00805f9b34fb";

// Characteristics in path order unlike their UUID order, and a flag BlueZ adds beyond the
// standard property bits.
const FakeService kMonitorService{kOmronService,
                                  true,
                                  {
                                      {kTx, {"write", "write-without-response"}},
                                      {kRx, {"notify"}},
                                      {kUnlock, {"write", "notify", "reliable-write"}},
                                      {kEveryFlag,
                                       {"broadcast", "read", "write-without-response", "write", "notify", "indicate",
                                        "authenticated-signed-writes", "extended-properties"}},
                                  }};
const FakeService kDeviceInfoService{kDeviceInfo, false, {{kModelName, {"read"}}}};

Clock::time_point in(Clock::duration duration) { return Clock::now() + duration; }

// Generous bound for something the fake has already sent; never reached when things work.
constexpr auto kArrival = 2s;

class BluezCentralTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why_not;
        bus_ = PrivateBus::start(why_not);
        // GTEST_SKIP returns from SetUp, and a test skipped there does not run its body, so the
        // tests can use the fake and the central without null checks.
        if (!bus_) GTEST_SKIP() << "no private D-Bus: " << why_not;
        // The D-Bus library reads this variable when a system bus connection is opened, so it must
        // be set before the first one is.
        setenv("DBUS_SYSTEM_BUS_ADDRESS", bus_->address().c_str(), 1);
        fake_ = std::make_unique<FakeBluez>();
        central_ = make_central({.services_resolved_timeout = kArrival});
    }

    // Takes the first adapter in the list. EXPECT_TRUE does not stop the test, so after a failed
    // or empty listing value() or at(0) throws, which ends the test as a failure.
    std::shared_ptr<Adapter> hci0() {
        auto adapters = central_->adapters();
        EXPECT_TRUE(adapters.has_value() && !adapters->empty());
        return adapters.value().at(0);
    }

    std::shared_ptr<Peripheral> peripheral(Adapter& adapter, const std::string& id) {
        auto peripherals = adapter.peripherals();
        EXPECT_TRUE(peripherals.has_value());
        for (auto& peripheral : peripherals.value())
            if (peripheral->id() == id) return peripheral;
        // Thrown rather than returned empty, so that the test fails instead of crashing.
        throw std::runtime_error("no peripheral " + id);
    }

    /// A connected monitor whose services are discovered.
    std::shared_ptr<Peripheral> discovered_monitor(Adapter& adapter) {
        // With this the fake resolves the services upon connecting, so discovery can run on this
        // thread with no separate resolve_services call. The monitor must have been added
        // beforehand, or the lookup below throws.
        fake_->resolve_on_connect();
        auto monitor = peripheral(adapter, kMonitorAddress);
        EXPECT_TRUE(monitor->connect(in(kArrival)).has_value());
        EXPECT_TRUE(monitor->discover_services().has_value());
        return monitor;
    }

    std::string add_monitor() { return fake_->add_device({kMonitorAddress, "BLEsmart_00000001", -60}); }

    // The declaration order matters: destruction runs in reverse, so the central goes first, then
    // the fake, and the bus that both use goes last.
    std::unique_ptr<PrivateBus> bus_;
    std::unique_ptr<FakeBluez> fake_;
    std::unique_ptr<Central> central_;
};

// Returns the first characteristic with this UUID. Without a match the test is marked failed but
// goes on with an empty one, so later checks in it may fail as well.
Characteristic find(Peripheral& peripheral, const std::string& uuid) {
    for (auto& characteristic : peripheral.characteristics())
        if (characteristic.uuid == uuid) return characteristic;
    ADD_FAILURE() << "no characteristic " << uuid;
    return {};
}

TEST_F(BluezCentralTest, ListsAdaptersAndEachAdaptersPeripheralsWithNameAndRssi) {
    add_monitor();
    // Has neither name nor RSSI; both must come back as absent, not as an empty name or a strength
    // of 0.
    fake_->add_device({"AA:BB:CC:DD:EE:02", std::nullopt, std::nullopt});
    // Sits on another adapter, so the first adapter's list below must hold two entries, not three.
    fake_->add_device({"AA:BB:CC:DD:EE:03", "Elsewhere", -70, kHci1});

    auto adapters = central_->adapters();
    ASSERT_TRUE(adapters.has_value()) << adapters.error().message;
    ASSERT_EQ(adapters->size(), 2u);

    auto peripherals = adapters->at(0)->peripherals();
    ASSERT_TRUE(peripherals.has_value()) << peripherals.error().message;
    std::map<std::string, PeripheralProperties> seen;
    for (auto& peripheral : *peripherals) {
        auto properties = peripheral->properties();
        // properties() gives an expected around an optional, so both layers are checked before the
        // double dereference below.
        ASSERT_TRUE(properties.has_value() && properties->has_value()) << peripheral->id();
        seen.emplace(peripheral->id(), **properties);
    }
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen.at(kMonitorAddress).local_name, "BLEsmart_00000001");
    EXPECT_EQ(seen.at(kMonitorAddress).rssi, std::int16_t{-60});
    EXPECT_EQ(seen.at("AA:BB:CC:DD:EE:02").local_name, std::nullopt);
    EXPECT_EQ(seen.at("AA:BB:CC:DD:EE:02").rssi, std::nullopt);
}

TEST_F(BluezCentralTest, ScanStartAndStopReachBlueZAndItsErrorsComeBack) {
    auto adapter = hci0();
    ASSERT_TRUE(adapter->start_scan({{kOmronService}}).has_value());
    ASSERT_TRUE(adapter->stop_scan().has_value());
    ASSERT_TRUE(adapter->start_scan({}).has_value());
    // Each start sets the filter before it starts discovery. The empty service list is still sent
    // as an empty UUID list, so the second scan does not keep the first one's restriction.
    EXPECT_EQ(fake_->adapter_calls(),
              (std::vector<std::string>{"SetDiscoveryFilter Transport=le UUIDs=" + std::string(kOmronService) + ",",
                                        "StartDiscovery", "StopDiscovery",
                                        "SetDiscoveryFilter Transport=le UUIDs=", "StartDiscovery"}));

    fake_->fail_discovery();
    auto failed = adapter->start_scan({});
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error().message, "Resource Not Ready");
    EXPECT_FALSE(failed.error().timed_out);
}

TEST_F(BluezCentralTest, EventsReportDiscoveryAndChangesOfThisAdaptersDevices) {
    auto adapter = hci0();
    // The stream is opened before anything changes, so that none of the events below is missed.
    auto events = adapter->events();
    ASSERT_TRUE(events.has_value());

    // A peer that does not own BlueZ's name cannot make up devices.
    auto impostor = sdbus::createSystemBusConnection();
    sdbus::createObject(*impostor, "/")
        ->emitSignal("InterfacesAdded")
        .onInterface("org.freedesktop.DBus.ObjectManager")
        .withArguments(sdbus::ObjectPath(std::string(kHci0) + "/dev_66_66_66_66_66_66"),
                       std::map<std::string, std::map<std::string, sdbus::Variant>>{{"org.bluez.Device1", {}}});
    // If the impostor's signal were accepted, its device would show up as an extra event in the
    // comparison below.
    const auto monitor = add_monitor();
    fake_->add_device({"AA:BB:CC:DD:EE:03", "Elsewhere", -70, kHci1});
    fake_->set_rssi(monitor, -48);
    fake_->set_manufacturer_data(monitor, {0x01, 0x02});
    fake_->set_connected(monitor, true);
    fake_->resolve_services(monitor);
    // Dropping the link also takes back the resolved services, hence the second services event,
    // after disconnected, in the expected list.
    fake_->set_connected(monitor, false);
    fake_->set_powered(false);

    using K = AdapterEventKind;
    // The order is part of the check. The last entry has an empty id because a power change
    // concerns the adapter, not a device.
    const std::vector<std::pair<K, std::string>> expected{
        {K::discovered, kMonitorAddress}, {K::updated, kMonitorAddress},  {K::manufacturer_data, kMonitorAddress},
        {K::connected, kMonitorAddress},  {K::services, kMonitorAddress}, {K::disconnected, kMonitorAddress},
        {K::services, kMonitorAddress},   {K::state_changed, ""},
    };
    std::vector<std::pair<K, std::string>> received;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        auto event = events->next_until(in(kArrival));
        ASSERT_TRUE(event.has_value()) << "after " << received.size() << " events";
        received.emplace_back(event->kind, event->peripheral_id);
    }
    EXPECT_EQ(received, expected);
    // An open stream with nothing more to give times out; a surplus event, for instance from the
    // device on kHci1, would be returned here instead.
    EXPECT_EQ(error_of(events->next_until(in(100ms))), WaitEnd::timed_out);
}

// One way for event streams to end: the name becomes the test's suffix and the function brings the
// end about. It gets the fixture's own pointer to the fake, so that a cause can destroy the fake;
// after that the pointer is null.
struct StreamEnd {
    const char* name;
    std::function<void(std::unique_ptr<FakeBluez>&, PrivateBus&)> cause;
};

void PrintTo(const StreamEnd& end, std::ostream* out) { *out << end.name; }

class EventStreamEndTest : public BluezCentralTest, public ::testing::WithParamInterface<StreamEnd> {};

TEST_P(EventStreamEndTest, EndsTheStreamAndEveryLaterOne) {
    auto adapter = hci0();
    auto events = adapter->events();
    ASSERT_TRUE(events.has_value());

    GetParam().cause(fake_, *bus_);

    EXPECT_EQ(error_of(events->next_until(in(kArrival))), WaitEnd::closed);
    // A stream asked for after the end must close as well, instead of waiting out its deadline.
    EXPECT_EQ(error_of(adapter->events()->next_until(in(kArrival))), WaitEnd::closed);
}

INSTANTIATE_TEST_SUITE_P(
    Causes, EventStreamEndTest,
    ::testing::Values(
        StreamEnd{"AdapterRemoved", [](std::unique_ptr<FakeBluez>& fake, PrivateBus&) { fake->remove_adapter(); }},
        StreamEnd{"BlueZLeavesTheBus", [](std::unique_ptr<FakeBluez>& fake, PrivateBus&) { fake.reset(); }},
        StreamEnd{"BusConnectionDrops", [](std::unique_ptr<FakeBluez>&, PrivateBus& bus) { bus.stop(); }}),
    [](const ::testing::TestParamInfo<StreamEnd>& cause) { return std::string(cause.param.name); });

TEST_F(BluezCentralTest, ADroppedBusFailsLaterCallsWithoutEndingTheProcess) {
    auto adapter = hci0();
    bus_->stop();
    auto peripherals = adapter->peripherals();
    ASSERT_FALSE(peripherals.has_value());
    EXPECT_FALSE(peripherals.error().message.empty());
    auto adapters = central_->adapters();  // a machine whose bus went away has no adapter
    ASSERT_TRUE(adapters.has_value()) << adapters.error().message;
    EXPECT_TRUE(adapters->empty());
}

TEST_F(BluezCentralTest, ConnectHonoursItsDeadline) {
    add_monitor();
    auto adapter = hci0();
    auto monitor = peripheral(*adapter, kMonitorAddress);

    ASSERT_TRUE(monitor->connect(in(kArrival)).has_value());
    EXPECT_EQ(monitor->is_connected(in(kArrival)), true);
    ASSERT_TRUE(monitor->disconnect(in(kArrival)).has_value());
    EXPECT_EQ(monitor->is_connected(in(kArrival)), false);

    // From here on a connect gets no answer, so only the deadline can end the wait.
    fake_->ignore_connects();
    const auto started = Clock::now();
    auto unanswered = monitor->connect(in(150ms));
    const auto waited = Clock::now() - started;
    ASSERT_FALSE(unanswered.has_value());
    EXPECT_TRUE(unanswered.error().timed_out) << unanswered.error().message;
    // Leaves 10 ms of slack below the 150 ms deadline; the upper bound shows that this deadline
    // ended the wait and not some longer default.
    EXPECT_GE(waited, 140ms);
    EXPECT_LT(waited, kArrival);

    auto expired = monitor->connect(Clock::now() - 1ms);
    ASSERT_FALSE(expired.has_value());
    EXPECT_TRUE(expired.error().timed_out);
}

TEST_F(BluezCentralTest, DiscoveryWaitsForResolvedServicesAndOrdersCharacteristicsByUuid) {
    const auto device = add_monitor();
    fake_->add_service(device, kMonitorService);
    fake_->add_service(device, kDeviceInfoService);
    auto adapter = hci0();
    auto monitor = peripheral(*adapter, kMonitorAddress);
    ASSERT_TRUE(monitor->connect(in(kArrival)).has_value());

    // Discovery blocks until the services are resolved, so it runs on another thread while this
    // one resolves them.
    auto discovery = std::async(std::launch::async, [&] { return monitor->discover_services(); });
    EXPECT_EQ(discovery.wait_for(50ms), std::future_status::timeout);
    fake_->resolve_services(device);
    auto discovered = discovery.get();
    ASSERT_TRUE(discovered.has_value()) << discovered.error().message;

    auto characteristics = monitor->characteristics();
    std::vector<std::tuple<std::string, std::string, int>> got;
    got.reserve(characteristics.size());
    for (auto& c : characteristics) got.emplace_back(c.uuid, c.service_uuid, c.properties);
    // Sorted by UUID, 00002a24 comes first and f0000001 last, although kTx was added first. Each
    // flag adds one bit: write (0x08) and write-without-response (0x04) give 0x0c for kTx, write
    // and notify (0x10) give 0x18 for kUnlock, whose reliable-write adds nothing.
    EXPECT_EQ(got, (std::vector<std::tuple<std::string, std::string, int>>{
                       {kModelName, kDeviceInfo, 0x02},
                       {kRx, kOmronService, 0x10},
                       {kUnlock, kOmronService, 0x18},
                       {kTx, kOmronService, 0x0c},
                       {kEveryFlag, kOmronService, 0xff},
                   }));
    // Services are not sorted by UUID, or 0000180a would come before ecbe3980; here they appear in
    // the order they were added.
    auto services = monitor->services();
    ASSERT_EQ(services.size(), 2u);
    EXPECT_EQ(services[0].uuid, kOmronService);
    EXPECT_TRUE(services[0].primary);
    EXPECT_EQ(services[1].uuid, kDeviceInfo);
    EXPECT_FALSE(services[1].primary);
}

TEST_F(BluezCentralTest, DiscoveryFailsWhenServicesCannotResolve) {
    const auto device = add_monitor();
    {
        // Only this central's short bound is waited out.
        auto impatient = make_central({.services_resolved_timeout = 300ms});
        auto monitor = peripheral(*impatient->adapters().value().at(0), kMonitorAddress);
        auto unconnected = monitor->discover_services();
        ASSERT_FALSE(unconnected.has_value());
        EXPECT_EQ(unconnected.error().message, "Device is not connected");

        ASSERT_TRUE(monitor->connect(in(kArrival)).has_value());
        // The link is up but the fake does not resolve the services, so the 300 ms bound has to
        // end this call.
        auto never = monitor->discover_services();
        ASSERT_FALSE(never.has_value());
        EXPECT_TRUE(never.error().timed_out);
    }
    auto adapter = hci0();
    auto monitor = peripheral(*adapter, kMonitorAddress);
    ASSERT_TRUE(monitor->connect(in(kArrival)).has_value());

    // Drop the link only once discovery has seen it up and waits for the services.
    const int reads = fake_->services_resolved_reads();
    auto discovery = std::async(std::launch::async, [&] { return monitor->discover_services(); });
    // Polls until the fake has counted one more read than before discovery began; the time limit
    // keeps the loop from hanging if none comes.
    for (auto until = in(kArrival); fake_->services_resolved_reads() == reads && Clock::now() < until;)
        std::this_thread::sleep_for(1ms);
    fake_->set_connected(device, false);
    auto dropped = discovery.get();
    ASSERT_FALSE(dropped.has_value());
    EXPECT_EQ(dropped.error().message, "Device disconnected before its services were resolved");
}

TEST_F(BluezCentralTest, AWriteIsAnsweredOnTheNotificationStreamOfItsSubscription) {
    const auto device = add_monitor();
    const auto paths = fake_->add_service(device, kMonitorService);
    // The paths follow the order of the characteristics in kMonitorService: 0 is kTx, 1 is kRx and
    // 2 is kUnlock.
    const auto& rx_path = paths.at(1);
    const auto& unlock_path = paths.at(2);
    // From now on a write makes the fake notify on kRx with the written bytes behind a leading
    // 0x80, so {0x10, 0x20} comes back as {0x80, 0x10, 0x20}.
    fake_->answer_writes_on(rx_path);
    auto adapter = hci0();
    auto monitor = discovered_monitor(*adapter);
    const auto tx = find(*monitor, kTx);

    ASSERT_TRUE(monitor->subscribe(find(*monitor, kRx)).has_value());
    EXPECT_EQ(fake_->notifying(), std::vector<std::string>{rx_path});

    auto next_value = [](Stream<Notification>& from) -> std::optional<Bytes> {
        auto notification = from.next_until(in(kArrival));
        if (!notification) return std::nullopt;
        EXPECT_EQ(notification->uuid, kRx);
        return notification->value;
    };
    auto earlier = monitor->notifications();
    ASSERT_TRUE(earlier.has_value());
    fake_->set_value(rx_path, {0x01});
    ASSERT_EQ(next_value(*earlier), (Bytes{0x01}));
    // Opened after 0x01 was delivered, so this stream must begin with the answers to the writes,
    // which the earlier stream receives too.
    auto stream = monitor->notifications();
    ASSERT_TRUE(stream.has_value());
    fake_->set_value(unlock_path, {0x02});  // changed, but not subscribed

    ASSERT_TRUE(monitor->write(tx, {0x10, 0x20}, WriteType::with_response).has_value());
    ASSERT_TRUE(monitor->write(tx, {0x30}, WriteType::without_response).has_value());
    // BlueZ's names for a write with and without a response.
    EXPECT_EQ(fake_->write_types(), (std::vector<std::string>{"request", "command"}));
    EXPECT_EQ(next_value(*stream), (Bytes{0x80, 0x10, 0x20}));
    EXPECT_EQ(next_value(*stream), (Bytes{0x80, 0x30}));
    // Reading one stream takes nothing from the other: the first answer is still waiting here.
    EXPECT_EQ(next_value(*earlier), (Bytes{0x80, 0x10, 0x20}));

    // A dropped link ends the waiting streams; after reconnecting and subscribing anew, a
    // new stream works.
    fake_->set_connected(device, false);
    EXPECT_EQ(error_of(stream->next_until(in(kArrival))), WaitEnd::closed);
    ASSERT_TRUE(monitor->connect(in(kArrival)).has_value());
    ASSERT_TRUE(monitor->subscribe(find(*monitor, kRx)).has_value());
    auto after = monitor->notifications();
    ASSERT_TRUE(after.has_value());
    ASSERT_TRUE(monitor->write(tx, {0x40}, WriteType::with_response).has_value());
    EXPECT_EQ(next_value(*after), (Bytes{0x80, 0x40}));

    // Made by hand rather than discovered; the central must refuse it by its UUID although its
    // properties (0x08) allow writing.
    const Characteristic unknown{"00002a00-0000-1000-8000-00805f9b34fb", kOmronService, 0x08};
    auto refused = monitor->write(unknown, {0x00}, WriteType::with_response);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().message, "Characteristic 00002a00-0000-1000-8000-00805f9b34fb was not discovered");
}

TEST_F(BluezCentralTest, KeyProgrammingNeedsTheBondThatTheAgentAccepts) {
    sim::MonitorConfig config;
    config.ble_id = kMonitorAddress;
    config.name = "BLEsmart_00000001";
    config.pairing_mode = true;
    fake_->serve(sim::World::create({config}, {.advertise_interval = 5ms}));
    auto adapter = hci0();
    auto events = adapter->events();
    ASSERT_TRUE(adapter->start_scan({}).has_value());
    auto heard = events->next_until(in(kArrival));
    ASSERT_TRUE(heard.has_value());
    EXPECT_EQ(heard->peripheral_id, kMonitorAddress);
    ASSERT_TRUE(adapter->stop_scan().has_value());

    auto monitor = peripheral(*adapter, kMonitorAddress);
    ASSERT_TRUE(monitor->connect(in(kArrival)).has_value());
    ASSERT_TRUE(monitor->discover_services().has_value());
    const auto unlock = find(*monitor, std::string(sim::gatt::kUnlock));
    ASSERT_TRUE(monitor->subscribe(unlock).has_value());
    // Opened before the writes, since the answer to the one that succeeds is read from it at the
    // end.
    auto answers = monitor->notifications();
    ASSERT_TRUE(answers.has_value());
    Bytes program_key(17, 0x42);
    program_key[0] = 0x00;

    // No agent: BlueZ cannot make the bond the write needs, the failure Linux users meet.
    auto unbonded = monitor->write(unlock, program_key, WriteType::with_response);
    ASSERT_FALSE(unbonded.has_value());
    EXPECT_EQ(unbonded.error().message, "Operation failed with ATT error: 0x05");
    const std::string device = std::string(kHci0) + "/dev_AA_BB_CC_DD_EE_01";
    // The write made the fake ask for authorization, but there was no agent to ask; the bond call
    // below brings one.
    EXPECT_EQ(fake_->agent_calls(), std::vector<std::string>{"RequestAuthorization " + device + ": no agent"});

    ASSERT_TRUE(monitor->bond(in(kArrival)).has_value());
    ASSERT_TRUE(monitor->bond(in(kArrival)).has_value());  // already bonded: nothing asked
    // Only the first bond call adds entries: the agent is registered, made the default, asked once
    // and unregistered, so it does not outlive the call.
    EXPECT_EQ(fake_->agent_calls(), (std::vector<std::string>{
                                        "RequestAuthorization " + device + ": no agent",
                                        "RegisterAgent NoInputNoOutput",
                                        "RequestDefaultAgent",
                                        "RequestAuthorization " + device + ": accepted",
                                        "UnregisterAgent",
                                    }));
    ASSERT_TRUE(monitor->write(unlock, program_key, WriteType::with_response).has_value());
    auto accepted = answers->next_until(in(kArrival));
    ASSERT_TRUE(accepted.has_value());
    // A real monitor pads its unlock answers with zeros to 17 bytes.
    EXPECT_EQ(std::vector(accepted->value.begin(), accepted->value.begin() + 2), (Bytes{0x80, 0x00}));
    EXPECT_EQ(accepted->value.size(), 17u);
}

TEST_F(BluezCentralTest, TheAgentAnswersBlueZAboutItsOwnDeviceOnly) {
    const std::string device = std::string(kHci0) + "/dev_AA_BB_CC_DD_EE_01";
    {
        auto agent = BondingAgent::start(device);
        ASSERT_TRUE(agent.has_value()) << agent.error().message;
        EXPECT_TRUE(fake_->ask_agent(device));
        EXPECT_FALSE(fake_->ask_agent(std::string(kHci0) + "/dev_66_66_66_66_66_66"));

        const auto registered = fake_->default_agent();
        ASSERT_TRUE(registered.has_value());
        // Right device, wrong sender: a second connection, which does not own BlueZ's name, calls
        // the agent directly at its owner and path.
        auto impostor = sdbus::createSystemBusConnection();
        try {
            sdbus::createProxy(*impostor, registered->owner, registered->path)
                ->callMethod("RequestAuthorization")
                .onInterface("org.bluez.Agent1")
                .withArguments(sdbus::ObjectPath(device));
            // Reached only when the call returned normally, since a refusal arrives as an
            // exception.
            ADD_FAILURE() << "a peer other than BlueZ was answered";
        } catch (const sdbus::Error& error) {
            EXPECT_EQ(error.getName(), "org.bluez.Error.Rejected");
        }
    }
    EXPECT_FALSE(fake_->default_agent().has_value());
    EXPECT_EQ(fake_->agent_calls().back(), "UnregisterAgent");
    // Entries 0 to 2 are the registration, the request to be default and the accepted question
    // about the agent's own device, which makes this refusal entry 3.
    EXPECT_EQ(fake_->agent_calls().at(3),
              "RequestAuthorization " + std::string(kHci0) + "/dev_66_66_66_66_66_66: org.bluez.Error.Rejected");
}

TEST_F(BluezCentralTest, AScanOnAnAdapterThatIsOffSaysBluetoothIsOff) {
    auto adapter = hci0();
    fake_->set_powered(false);
    auto off = adapter->start_scan({});
    ASSERT_FALSE(off.has_value());
    EXPECT_EQ(off.error().message, "Bluetooth adapter hci0 is powered off. Turn Bluetooth on");
    // The adapter stays off and only the cause changes; the message must then name the block,
    // since switching Bluetooth on would not lift it.
    fake_->block_by_rfkill();
    auto blocked = adapter->start_scan({});
    ASSERT_FALSE(blocked.has_value());
    EXPECT_EQ(blocked.error().message,
              "Bluetooth adapter hci0 is blocked by rfkill, so it is off. Unblock it (rfkill unblock bluetooth) and "
              "turn Bluetooth on");
    EXPECT_TRUE(fake_->adapter_calls().empty());  // nothing was asked of an adapter that is off
}

TEST_F(BluezCentralTest, StackReportGivesEachAdaptersPropertiesAndBlueZsRelease) {
    const StackReport report = central_->stack_report();
    EXPECT_EQ(report.backend, "bluez");
    // Worked out from the Modalias checked at the end, whose last four hex digits are 0542.
    EXPECT_EQ(report.version, "5.66");
    EXPECT_EQ(report.unavailable_reason, "");
    ASSERT_TRUE(report.adapters);
    ASSERT_EQ(report.adapters->size(), 2u);
    EXPECT_EQ(report.adapters->at(0).path, kHci0);
    EXPECT_EQ(report.adapters->at(1).path, kHci1);
    const nlohmann::ordered_json& hci0 = report.adapters->at(0).properties;
    EXPECT_EQ(hci0["Address"], "00:1A:7D:DA:71:10");
    EXPECT_EQ(hci0["Powered"], true);
    EXPECT_EQ(hci0["Class"], 0x6c010c);
    EXPECT_EQ(hci0["Modalias"], "usb:v1D6Bp0246d0542");
}

TEST(BluezStackReport, TheReleaseComesFromBlueZsOwnDeviceId) {
    // The four digits after "d" are hexadecimal, major then minor: 0537 gives 5 and 0x37, which is
    // 55. Letter case does not matter; an id of another source, one cut short or an empty text
    // gives no version.
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"usb:v1D6Bp0246d0542", "5.66"},
        {"usb:v1d6bp0246d0537", "5.55"},
        {"usb:v1D6Bp0246d054F", "5.79"},
        {"bluetooth:v000Fp1200d1436", std::nullopt},  // an administrator's own DeviceID
        {"usb:v1D6Bp0246d05", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [modalias, version] : cases) EXPECT_EQ(bluez_version_from_modalias(modalias), version) << modalias;
}

// A machine without BlueZ has no adapter; one whose bus policy refuses BlueZ says so.
TEST(BluezWithoutBluetoothd, NoBusOrNoBlueZMeansNoAdapterAndARefusalIsNamed) {
    testing_support::TempDir folder;
    std::string why_not;
    auto bare_bus = PrivateBus::start(why_not);
    auto denied_bus = PrivateBus::start(why_not, PrivateBus::Policy::bluez_denied);
    if (!bare_bus || !denied_bus) GTEST_SKIP() << "no private D-Bus: " << why_not;
    // Made before the variable is set and then used with three addresses in turn, so the central
    // must not hold on to an address from its creation.
    auto central = make_central();

    // The first address names a socket that does not exist, the second a running bus on which
    // BlueZ's name has no owner.
    for (const std::string& address : {"unix:path=" + (folder / "no-bus").string(), bare_bus->address()}) {
        SCOPED_TRACE(address);
        setenv("DBUS_SYSTEM_BUS_ADDRESS", address.c_str(), 1);
        auto adapters = central->adapters();
        ASSERT_TRUE(adapters.has_value()) << adapters.error().message;
        EXPECT_TRUE(adapters->empty());
        const StackReport report = central->stack_report();
        // The report keeps "could not ask" apart from "none there": its adapter list is absent,
        // while adapters() above gives an empty one.
        EXPECT_FALSE(report.adapters.has_value());
        EXPECT_FALSE(report.version.has_value());
        EXPECT_TRUE(report.unavailable_reason.starts_with("BlueZ could not be asked: ")) << report.unavailable_reason;
    }

    setenv("DBUS_SYSTEM_BUS_ADDRESS", denied_bus->address().c_str(), 1);
    // A BlueZ is present on this bus, so the error below must speak of the policy and not of a
    // missing service.
    FakeBluez fake;
    auto refused = central->adapters();
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().message,
              "Permission denied: the system bus policy does not let this user use Bluetooth (org.bluez)");
}

}  // namespace
}  // namespace ble::bluez::testing
