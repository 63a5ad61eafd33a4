/*
 * Feeds JSON scenarios to the simulator's parser and checks the monitor configs or error texts
 * that come back. Valid text passes through parse_scenario() or load_scenario_file() into configs,
 * and monitor_to_json() or world_to_json() turns them back into JSON that has to parse to the same
 * state. Rejected fields are reported by their path, such as monitors[0].rssi. The last tests work
 * on a running world, where merge_into_world() changes a live monitor or adds one.
 */
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <tuple>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "ble/sim/record_slot.h"
#include "ble/sim/scenario.h"
#include "sim_fixture.h"
#include "support/error_of.h"
#include "support/temp_dir.h"
#include "util/bounded_json.h"

namespace ble::testing {

using testing_support::error_of;
namespace {

// The first monitor sets many fields and the second just its ble_id, so one text covers both
// explicit values and defaults. Spelling varies too: the key is in upper case, and the addresses
// come as 0x02e4 and 0x02AC.
constexpr const char* kFullScenario = R"({"monitors": [{
  "ble_id": "AA:BB", "name": "BLEsmart_00000480ABCDEF01",
  "rssi": -61, "advertising": true, "pairing_mode": true,
  "key": "00112233445566778899AABBCCDDEEFF",
  "clock": "5a010c18171f3a3b0000",
  "user1": [{"taken_at": "2024-07-12T14:30:30", "systolic": 135, "diastolic": 85, "pulse": 70},
            {"slot": "ffff18461d8e079e000000000000"}],
  "user2": [],
  "latency_ms": 3,
  "faults": {
    "no_vendor_service": false, "no_unlock_char": true,
    "enter_pairing_answer": "820f", "program_key_answer": "8001", "auth_answer": "810f",
    "silent_unlock": false, "reject_start_tx": 1,
    "drop_responses": {"0x02e4": 2}, "bad_checksum": {"0x0260": 1},
    "short_block": {"0x02AC": 1}, "time_write_ack": "81c0029b0000", "connect_timeout": false,
    "flood_notifications": true, "declared_length": 65,
    "answer_characteristic": "b305b680-aee7-11e1-a730-0002a5d5c51b", "answer_delay_ms": 7,
    "silent_commands": true
  }}, {"ble_id": "CC:DD"}]})";

TEST(Scenario, LoadsEveryField) {
    const auto monitors = sim::parse_scenario(kFullScenario);
    ASSERT_TRUE(monitors) << monitors.error();
    ASSERT_EQ(monitors->size(), 2u);
    const auto& m = monitors->front();
    EXPECT_EQ(m.ble_id, "AA:BB");
    EXPECT_EQ(m.name, "BLEsmart_00000480ABCDEF01");
    EXPECT_EQ(m.rssi, -61);
    EXPECT_TRUE(m.pairing_mode);
    EXPECT_EQ(Bytes(m.key->begin(), m.key->end()), kKey);
    EXPECT_EQ(m.clock, (sim::ClockBlock{0x5a, 0x01, 0x0c, 0x18, 0x17, 0x1f, 0x3a, 0x3b, 0, 0}));
    EXPECT_EQ(m.user1[0], *sim::encode_slot({"2024-07-12T14:30:30", 135, 85, 70}));
    // A raw slot goes in byte for byte. The list has two entries, so index 2 is the first to hold
    // the empty slot.
    EXPECT_EQ(m.user1[1][0], 0xff);
    EXPECT_EQ(m.user1[2], sim::kEmptySlot);
    EXPECT_EQ(m.latency_ms, 3u);
    EXPECT_TRUE(m.faults.no_unlock_char);
    EXPECT_EQ(m.faults.enter_pairing_answer, from_hex("820f"));
    EXPECT_EQ(m.faults.reject_start_tx, 1u);
    EXPECT_EQ(m.faults.drop_responses, (std::map<std::uint16_t, std::uint32_t>{{0x02e4, 2}}));
    EXPECT_EQ(m.faults.short_block, (std::map<std::uint16_t, std::uint32_t>{{0x02ac, 1}}));
    EXPECT_EQ(m.faults.time_write_ack, from_hex("81c0029b0000"));
    // Bundles five fault fields so that the parsed config and the one reloaded from its dump are
    // held to the same list. A field added here is checked in both places.
    const auto hostile = [](const sim::Faults& f) {
        return std::tuple(f.flood_notifications, f.declared_length, f.answer_characteristic, f.answer_delay_ms,
                          f.silent_commands);
    };
    EXPECT_EQ(hostile(m.faults),
              std::tuple(true, std::optional<std::uint8_t>(65),
                         std::optional<std::string>("b305b680-aee7-11e1-a730-0002a5d5c51b"), 7u, true));
    const auto reloaded = sim::parse_scenario(nlohmann::ordered_json{{"monitors", {sim::monitor_to_json(m)}}}.dump());
    ASSERT_TRUE(reloaded) << reloaded.error();
    EXPECT_EQ(hostile(reloaded->front().faults), hostile(m.faults)) << "the dump keeps them";

    const auto& plain = monitors->back();
    // An absent name or key stays empty instead of taking a placeholder, while advertising and the
    // clock have defaults.
    EXPECT_FALSE(plain.name);
    EXPECT_FALSE(plain.key);
    EXPECT_TRUE(plain.advertising);
    EXPECT_EQ(plain.clock, sim::kDefaultClock);
}

TEST(Scenario, ErrorsNameTheField) {
    // The text goes in straight after the ble_id, so fields has to start with a comma: passing ,
    // "rssi": 1 gives {"ble_id": "A", "rssi": 1}.
    const auto one = [](const std::string& fields) { return R"({"monitors": [{"ble_id": "A")" + fields + "}]}"; };
    // Some limits follow from how readings are stored. Systolic is kept in a byte less 25, so it
    // ends at 255 + 25 = 280, and the year in a byte counted from 2000, so it ends at 2255. The
    // rssi 18446744073709551615 is 2^64 - 1, too big for a signed 64-bit integer, and must be
    // refused, not wrapped to -1. The 200000 brackets must hit the depth limit of 64 before they
    // can exhaust the stack. 2024-02-30 is well formed, but no leap year has that day.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"{", "not valid JSON"},
        {R"({"monitors": )" + std::string(200000, '['), "JSON nested deeper than 64 levels"},
        {"[]", "must be a JSON object"},
        {R"({"monitors": {}})", "monitors: must be a list"},
        {R"({"monitors": [], "extra": 1})", "extra: unknown field"},
        {R"({"monitors": [{}]})", "monitors[0].ble_id: required"},
        {R"({"monitors": [3]})", "monitors[0]: must be an object"},
        {R"({"monitors": [{"ble_id": ""}]})", "monitors[0].ble_id: must be non-empty text"},
        {R"({"monitors": [{"ble_id": "A"}, {"ble_id": "A"}]})", "monitors[1].ble_id: \"A\" appears twice"},
        {one(R"(, "rssi": "loud")"), "monitors[0].rssi: must be an integer from -128 to 127"},
        {one(R"(, "rssi": 18446744073709551615)"), "monitors[0].rssi: must be an integer"},
        {one(R"(, "latency_ms": 1.5)"), "monitors[0].latency_ms: must be an integer"},
        {one(R"(, "advertising": "yes")"), "monitors[0].advertising: must be true or false"},
        {one(R"(, "key": "0011")"), "monitors[0].key: must be 32 hex digits"},
        {one(R"(, "clock": "zz0000000000000000zz")"), "monitors[0].clock: must be 20 hex digits"},
        {one(R"(, "colour": 1)"), "monitors[0].colour: unknown field"},
        {one(R"(, "user1": {})"), "monitors[0].user1: must be a list of readings"},
        {one(R"(, "user2": [{"taken_at": "2024-02-30T10:00:00", "systolic": 120, "diastolic": 80, "pulse": 60}])"),
         "monitors[0].user2[0].taken_at: not a calendar date"},
        {one(R"(, "user1": [{"taken_at": "2024-02-03 10:00:00", "systolic": 120, "diastolic": 80, "pulse": 60}])"),
         "monitors[0].user1[0].taken_at: must be YYYY-MM-DDTHH:MM:SS"},
        {one(R"(, "user1": [{"taken_at": "1999-02-03T10:00:00", "systolic": 120, "diastolic": 80, "pulse": 60}])"),
         "monitors[0].user1[0].taken_at: year must be 2000 to 2255"},
        {one(R"(, "user1": [{"taken_at": "2024-02-03T24:00:00", "systolic": 120, "diastolic": 80, "pulse": 60}])"),
         "monitors[0].user1[0].taken_at: not a time of day"},
        {one(R"(, "user1": [{"taken_at": "2024-02-03T10:00:00", "systolic": 300, "diastolic": 80, "pulse": 60}])"),
         "monitors[0].user1[0].systolic: must be 25 to 280"},
        {one(R"(, "user1": [{"taken_at": "2024-02-03T10:00:00", "systolic": 120, "diastolic": 80}])"),
         "monitors[0].user1[0].pulse: required"},
        {one(R"(, "user1": [{"slot": "ffff", "pulse": 1}])"), "monitors[0].user1[0]: a raw slot takes no other field"},
        {one(R"(, "user1": [{"slot": "ffff"}])"), "monitors[0].user1[0].slot: must be 28 hex digits"},
        {one(R"(, "faults": [])"), "monitors[0].faults: must be an object"},
        {one(R"(, "faults": {"bogus": true})"), "monitors[0].faults.bogus: unknown field"},
        {one(R"(, "faults": {"drop_responses": {"2e4": 1}})"), "monitors[0].faults.drop_responses: address \"2e4\""},
        {one(R"(, "faults": {"bad_checksum": {"0x12345": 1}})"), "monitors[0].faults.bad_checksum: address"},
        {one(R"(, "faults": {"short_block": {"0x02ac": -1}})"), "monitors[0].faults.short_block.0x02ac: must be"},
        {one(R"(, "faults": {"auth_answer": "810"})"), "monitors[0].faults.auth_answer: must be hex text"},
        {one(R"(, "faults": {"reject_start_tx": true})"), "monitors[0].faults.reject_start_tx: must be an integer"},
        {one(R"(, "faults": {"declared_length": 256})"),
         "monitors[0].faults.declared_length: must be an integer from 0 to 255"},
        {one(R"(, "faults": {"answer_delay_ms": 60001})"),
         "monitors[0].faults.answer_delay_ms: must be an integer from 0 to 60000"},
        {one(R"(, "faults": {"answer_characteristic": "B305B680-AEE7-11E1-A730-0002A5D5C51B"})"),
         "monitors[0].faults.answer_characteristic: must be a UUID in lower case"},
        {one(R"(, "faults": {"answer_characteristic": "b305b680"})"),
         "monitors[0].faults.answer_characteristic: must be a UUID"},
    };
    for (const auto& [text, error] : cases) {
        const auto result = sim::parse_scenario(text);
        ASSERT_FALSE(result) << text;
        // Searching for a part of the message lets a case give just the path and the start of the
        // reason.
        EXPECT_NE(result.error().find(error), std::string::npos) << text << "\n  gave: " << result.error();
    }
    // The 101 slots are each valid, which leaves their number as the one thing wrong. The message
    // is compared whole, so it also shows that the error names the list and not an entry.
    std::string many = R"({"monitors": [{"ble_id": "A", "user1": [)";
    for (int i = 0; i < 101; ++i) many += std::string(i ? "," : "") + R"({"slot": "ffffffffffffffffffffffffffff"})";
    EXPECT_EQ(error_of(sim::parse_scenario(many + "]}]}")), "monitors[0].user1: holds at most 100 readings");
}

TEST(Scenario, FileErrorsNameTheFile) {
    const testing_support::TempDir dir;
    // The two prefixes in this test separate a file that can't be read from one that was read but
    // holds bad content.
    const auto missing = sim::load_scenario_file(dir / "missing.json");
    ASSERT_FALSE(missing);
    EXPECT_TRUE(missing.error().starts_with("Cannot read simulator scenario ")) << missing.error();

    // The temporary stream closes at the end of the statement, so the text is written out before
    // the load.
    std::ofstream(dir / "bad.json") << R"({"monitors": [{"ble_id": 7}]})";
    const auto bad = sim::load_scenario_file(dir / "bad.json");
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error(), "Invalid simulator scenario " + (dir / "bad.json").string() +
                               ": monitors[0].ble_id: must be non-empty text");

    // Read no further than the bound, however large the file.
    const std::size_t bound = util::JsonLimits{}.max_bytes;
    // The two brackets take the file to two bytes over the bound. The content is otherwise plain
    // JSON whitespace, so size is the reason for the refusal, as the message says.
    std::ofstream(dir / "huge.json") << "[" << std::string(bound, ' ') << "]";
    const auto huge = sim::load_scenario_file(dir / "huge.json");
    ASSERT_FALSE(huge);
    EXPECT_EQ(huge.error(), fmt::format("Invalid simulator scenario {}: JSON larger than {} bytes",
                                        (dir / "huge.json").string(), bound));
}

TEST(Scenario, StandardMonitorsLoadAndDumpBackTheSame) {
    const auto monitors = sim::parse_scenario(R"({"monitors": [{"ble_id": "A", "standard": {
      "measurements": [
        {"taken_at": "2026-12-01T07:30:00", "systolic": 128, "diastolic": 82, "mean": 97, "pulse": 64, "user": 1,
         "status": 4},
        {"unit": "kPa", "systolic": 16.45, "diastolic": 10.7},
        {"systolic": "NaN", "diastolic": "-INF", "mean": "NRes", "pulse": "+INF"},
        {"systolic": 3000, "diastolic": -12.5},
        {"value": "0180005200"},
        {"value": "00fff75200ff07"}],
      "model_number": "BPM-2B", "features": 260, "current_time": null,
      "needs_bond": false, "bonded": true, "hang_up": true}}]})");
    ASSERT_TRUE(monitors) << monitors.error();
    const auto& standard = monitors->front().standard.value();
    // In the first entry the flags 1e mark the timestamp, pulse, user and status as present: 2 + 4
    // + 8 + 16 = 30. In the second, 01 stands for kPa, and the mean that was left out is written
    // as NaN, ff 07. The third shows the four special values, and the last two entries are raw and
    // go in unchanged.
    EXPECT_EQ(standard.measurements, (std::vector<Bytes>{
                                         from_hex("1e800052006100ea070c01071e004000010400"),
                                         from_hex("016de66bf0ff07"),
                                         from_hex("04ff0702080008fe07"),
                                         from_hex("002c1183ffff07"),
                                         from_hex("0180005200"),
                                         from_hex("00fff75200ff07"),
                                     }));
    EXPECT_EQ(standard.model_number, "BPM-2B");
    EXPECT_EQ(standard.features, 260);
    EXPECT_FALSE(standard.current_time);
    EXPECT_EQ(std::tuple(standard.needs_bond, standard.bonded, standard.hang_up), std::tuple(false, true, true));

    const auto dumped = sim::monitor_to_json(monitors->front());
    // The dump leaves out the mean, since NaN is how its absence was stored. Comparing the text
    // also pins the order of the fields and the short form of the numbers, 16.45 and not a
    // neighbouring binary fraction.
    EXPECT_EQ(dumped["standard"]["measurements"][1].dump(), R"({"unit":"kPa","systolic":16.45,"diastolic":10.7})");
    // A value its fields would write differently (204.7 as 2047 x 10^-1, a mantissa the scenario's
    // numbers keep clear of) stays raw, as does a malformed one.
    EXPECT_EQ(dumped["standard"]["measurements"][4].dump(), R"({"value":"0180005200"})");
    EXPECT_EQ(dumped["standard"]["measurements"][5].dump(), R"({"value":"00fff75200ff07"})");
    const auto again = sim::parse_scenario(nlohmann::ordered_json{{"monitors", {dumped}}}.dump());
    ASSERT_TRUE(again) << again.error();
    EXPECT_EQ(again->front().standard, monitors->front().standard);

    // null makes it a monitor of the maker's protocol again.
    auto config = monitors->front();
    ASSERT_TRUE(sim::apply_monitor_json({{"standard", nullptr}}, config, "m"));
    EXPECT_FALSE(config.standard);
}

TEST(Scenario, StandardMonitorErrorsNameTheField) {
    // Unlike one() in the earlier test, this opens a fresh object, so fields takes no leading
    // comma. The measurement helper below does need one, because it appends to a valid systolic
    // and diastolic.
    const auto standard = [](const std::string& fields) {
        return R"({"monitors": [{"ble_id": "A", "standard": {)" + fields + "}}]}";
    };
    const auto measurement = [&](const std::string& fields) {
        return standard(R"("measurements": [{"systolic": 120, "diastolic": 80)" + fields + "}]");
    };
    // Several values sit just past a storage limit: user 256 needs more than one byte, and
    // features 65536 more than two. 1.23456 is refused because its mantissa, 123456, doesn't fit
    // in twelve bits. The year 1581 lies one below the lowest allowed, and an empty raw value
    // falls short of the one-byte minimum.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"({"monitors": [{"ble_id": "A", "standard": 1}]})", "monitors[0].standard: must be an object, or null"},
        {standard(R"("colour": 1)"), "monitors[0].standard.colour: unknown field"},
        {standard(R"("measurements": {})"), "monitors[0].standard.measurements: must be a list of measurements"},
        {standard(R"("measurements": [{"systolic": 120}])"),
         "monitors[0].standard.measurements[0].diastolic: required"},
        {measurement(R"(, "pulse": "fast")"), "monitors[0].standard.measurements[0].pulse: must be a number"},
        {measurement(R"(, "mean": 1.23456)"), "monitors[0].standard.measurements[0].mean: must be a number"},
        {measurement(R"(, "unit": "psi")"), "monitors[0].standard.measurements[0].unit: must be mmHg or kPa"},
        {measurement(R"(, "user": 256)"), "monitors[0].standard.measurements[0].user: must be an integer from 0"},
        {measurement(R"(, "taken_at": "1581-12-01T07:30:00")"),
         "monitors[0].standard.measurements[0].taken_at: year must be 1582 to 9999"},
        {measurement(R"(, "cuff": 1)"), "monitors[0].standard.measurements[0].cuff: unknown field"},
        {standard(R"("measurements": [{"value": ""}])"),
         "monitors[0].standard.measurements[0].value: must be hex text of 1 to 512 bytes"},
        {standard(R"("measurements": [{"value": "00", "user": 1}])"),
         "monitors[0].standard.measurements[0]: a raw value takes no other field"},
        {standard(R"("current_time": "e807")"), "monitors[0].standard.current_time: must be 20 hex digits"},
        {standard(R"("features": 65536)"), "monitors[0].standard.features: must be an integer from 0 to 65535"},
        {standard(R"("bonded": 1)"), "monitors[0].standard.bonded: must be true or false"},
    };
    for (const auto& [text, error] : cases) {
        const auto result = sim::parse_scenario(text);
        ASSERT_FALSE(result) << text;
        EXPECT_NE(result.error().find(error), std::string::npos) << text << "\n  gave: " << result.error();
    }
}

TEST(Scenario, DemoScenarioLoads) {
    const auto monitors = sim::load_scenario_file(MORAVELLE_DEMO_SCENARIO);
    ASSERT_TRUE(monitors) << monitors.error();
    // The count is fixed here, so adding a monitor to the demo scenario means changing this number
    // as well.
    ASSERT_EQ(monitors->size(), 3u);
    for (const auto& monitor : *monitors) {
        // The maker's monitors are held in pairing mode; the standard one holds its bond already, so
        // that a varnolite call of its own can sync it after another paired it.
        if (monitor.standard)
            EXPECT_TRUE(monitor.standard->bonded) << monitor.ble_id << " can be synced";
        else
            EXPECT_TRUE(monitor.pairing_mode) << monitor.ble_id << " can be paired";
    }
}

class WorldStateTest : public SimTest {};

TEST_F(WorldStateTest, DumpShowsCurrentStateAndLoadsBack) {
    auto config = monitor_config();
    config.pairing_mode = true;
    // Starting with no key means the one in the dump can only come from the key programmed over
    // the link, which shows that the dump reads live state and not the starting config.
    config.key.reset();
    config.user1[2] = *sim::encode_slot({"2024-07-12T14:30:30", 135, 85, 70});
    config.user2[0] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14};  // undecodable: stays raw
    config.faults.drop_responses = {{0x02e4, 2}};
    start(config);
    auto client = connect();
    const Bytes fresh = from_hex("0f0e0d0c0b0a09080706050403020100");
    ASSERT_EQ(client.unlock(with_key(0x00, fresh)).value(), unlock_answer(0x80, 0x00));

    const auto dump = sim::world_to_json(*world);
    const auto& m = dump["monitors"][0];
    EXPECT_EQ(m["key"], "0f0e0d0c0b0a09080706050403020100");
    // The list runs up to the last used slot: two empty ones stay in front as raw slots to keep
    // the reading at index 2, and the 97 empty ones behind it are dropped.
    EXPECT_EQ(m["user1"].size(), 3u);
    EXPECT_EQ(m["user1"][0]["slot"], "ffffffffffffffffffffffffffff");
    EXPECT_EQ(m["user1"][2]["taken_at"], "2024-07-12T14:30:30");
    EXPECT_EQ(m["user2"][0]["slot"], "0102030405060708090a0b0c0d0e");
    EXPECT_EQ(m["faults"]["drop_responses"]["0x02e4"], 2);

    const auto again = sim::parse_scenario(dump.dump());
    ASSERT_TRUE(again) << again.error();
    const auto state = monitor->state();
    EXPECT_EQ(again->front().key, state.key);
    EXPECT_EQ(again->front().user1, state.user1);
    EXPECT_EQ(again->front().user2, state.user2);
    // Comparing the JSON forms takes in the remaining fields as well, such as faults and name.
    EXPECT_EQ(sim::monitor_to_json(again->front()), sim::monitor_to_json(state));
}

TEST_F(WorldStateTest, MergeChangesOnlyTheGivenFieldsOrAdds) {
    auto config = monitor_config();
    config.faults.bad_checksum = {{0x0260, 1}};
    config.faults.declared_length = 70;
    start(config);
    const auto merged = sim::merge_into_world(
        *world, nlohmann::json::parse(R"({"ble_id": "AA:BB:CC:00:00:01", "advertising": false, "name": "",
                                          "faults": {"reject_start_tx": 2, "declared_length": null}})"));
    ASSERT_TRUE(merged) << merged.error();
    auto state = monitor->state();
    EXPECT_FALSE(state.advertising);
    // An empty name in the merge means no name, so the optional ends up unset.
    EXPECT_FALSE(state.name);
    EXPECT_EQ(state.faults.reject_start_tx, 2u);
    EXPECT_FALSE(state.faults.declared_length) << "null clears it";
    EXPECT_EQ(state.faults.bad_checksum.size(), 1u) << "faults not named stay";
    EXPECT_EQ(Bytes(state.key->begin(), state.key->end()), kKey);

    // pairing_mode is valid and comes before the bad rssi, so the merge must accept the whole
    // object before it touches the live monitor. Errors here start with monitor. because there is
    // no list index to name.
    const auto bad = sim::merge_into_world(
        *world, nlohmann::json::parse(R"({"ble_id": "AA:BB:CC:00:00:01", "pairing_mode": true, "rssi": 1000})"));
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error(), "monitor.rssi: must be an integer from -128 to 127");
    EXPECT_FALSE(monitor->state().pairing_mode) << "a rejected merge changes nothing";

    // An unknown ble_id adds a monitor, which is why the id is required: without it the merge
    // can't tell which monitor is meant.
    ASSERT_TRUE(sim::merge_into_world(*world, nlohmann::json::parse(R"({"ble_id": "NEW", "rssi": -70})")));
    ASSERT_TRUE(world->monitor("NEW"));
    EXPECT_EQ(world->monitor("NEW")->state().rssi, -70);
    EXPECT_EQ(error_of(sim::merge_into_world(*world, nlohmann::json::parse(R"({"rssi": -70})"))),
              "monitor.ble_id: required");
}

}  // namespace
}  // namespace ble::testing
