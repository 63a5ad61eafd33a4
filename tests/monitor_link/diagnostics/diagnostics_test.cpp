/*
 * Pins the exact text and values that the monitor link's diagnostic helpers produce: error codes,
 * parsed durations, debug lines, property names and optional values. Most checks are plain calls
 * on literal input. Those that concern logging place a CapturedLog on the shared logger first, run
 * the helper, then compare the captured lines as whole strings. Because the logger and the
 * environment outlive a single test, both are put back afterwards.
 */
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/ringbuffer_sink.h>

#include "db/temp_home.h"
#include "monitor_link/diagnostics/debug_log.h"
#include "monitor_link/diagnostics/env_duration.h"
#include "monitor_link/diagnostics/error_codes.h"
#include "monitor_link/diagnostics/optional_text.h"
#include "monitor_link/diagnostics/property_names.h"
#include "util/logging.h"

namespace {

namespace d = monitor_link::diagnostics;
using std::chrono::milliseconds;

/// Records of the monitor link's log target while it lives.
class CapturedLog {
public:
    CapturedLog() : sink_(std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(64)) {
        // The pattern gives "level message", and the empty end-of-line string keeps a line break
        // out of each record, so tests can compare whole lines.
        sink_->set_formatter(
            std::make_unique<spdlog::pattern_formatter>("%l %v", spdlog::pattern_time_type::local, ""));
        auto log = util::logger(util::kOmronTarget);
        log->sinks().push_back(sink_);
        saved_level_ = log->level();
        // Debug records would be dropped before they reach the sink if the logger stood at a
        // higher level.
        log->set_level(spdlog::level::debug);
    }
    // Undoes the constructor on the shared logger; otherwise later tests would keep feeding this
    // sink and run at debug level.
    ~CapturedLog() {
        auto log = util::logger(util::kOmronTarget);
        std::erase(log->sinks(), sink_);
        log->set_level(saved_level_);
    }
    std::vector<std::string> lines() const { return sink_->last_formatted(); }

private:
    std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> sink_;
    // Level found at construction, which the destructor restores.
    spdlog::level::level_enum saved_level_;
};

TEST(ClassifyBleError, FirstMatchingRuleWins) {
    // Several texts contain words of more than one class, so the order of the rules shows:
    // "adapter offline, device not found" counts as powered off, while "Insufficient Encryption"
    // wins even though the text also mentions Bluetooth being off. The word "bluetooth" alone
    // decides nothing, and letter case is ignored.
    const std::vector<std::pair<std::string, std::string_view>> cases = {
        {"Bluetooth adapter is powered off", "BLE_POWERED_OFF"},
        {"bluetooth is DISABLED", "BLE_POWERED_OFF"},
        {"Bluetooth adapter offline, device not found", "BLE_POWERED_OFF"},
        {"Bluetooth connection timeout", "CONNECT_TIMEOUT"},
        {"bluetooth", "UNKNOWN_ERROR"},
        {"Device 'AA:BB' not found. Make sure it is in range and advertising.", "DEVICE_NOT_FOUND"},
        {"Device NOT FOUND", "DEVICE_NOT_FOUND"},
        {"keep it in range", "DEVICE_NOT_FOUND"},
        {"CONNECT_TIMEOUT: timed out after 12s while connecting", "CONNECT_TIMEOUT"},
        {"Timeout waiting for device data (10s)", "READ_TIMEOUT"},
        {"", "UNKNOWN_ERROR"},
        {"Packet CRC error (XOR=0x01)", "UNKNOWN_ERROR"},
        {"Failed to subscribe to blood pressure measurements 2a35: Insufficient authentication", "BOND_FORGOTTEN"},
        {"Operation failed with ATT error: Insufficient Encryption (Bluetooth off?)", "BOND_FORGOTTEN"},
    };
    for (const auto& [text, code] : cases) EXPECT_EQ(d::classify_ble_error(text), code) << text;
}

TEST(EnvDuration, ParsesPositiveCountsAndWarnsOnInvalidValues) {
    constexpr const char* kName = "OMRON_SCAN_GATE_TIMEOUT_MS";
    const milliseconds fallback{15000};
    struct Case {
        // Empty optional means the variable is unset, which is silent; an empty string is a set
        // but invalid value and warns.
        std::optional<std::string> value;
        milliseconds expected;
        bool warns;
    };
    // The last value is 2 to the power of 64, one more than an unsigned 64-bit integer holds, so
    // it must fall back to the default and not wrap to 0.
    const std::vector<Case> cases = {
        {std::nullopt, fallback, false},
        {"2500", milliseconds{2500}, false},
        {" \t2500  ", milliseconds{2500}, false},
        {"+2500", milliseconds{2500}, false},
        {"0", fallback, true},
        {"-1", fallback, true},
        {"2.5s", fallback, true},
        {"", fallback, true},
        {"+", fallback, true},
        {"25 00", fallback, true},
        {"18446744073709551616", fallback, true},
    };
    for (const Case& c : cases) {
        testing_db::set_env(kName, c.value);
        // A fresh capture for each case keeps the warnings of earlier cases out of the count.
        CapturedLog log;
        EXPECT_EQ(d::parse_env_duration_ms(kName, fallback), c.expected) << c.value.value_or("<unset>");
        const auto lines = log.lines();
        if (c.warns) {
            // Stops here on a wrong count, because the next check reads lines[0].
            ASSERT_EQ(lines.size(), 1U) << *c.value;
            EXPECT_EQ(lines[0], "warning Ignoring invalid env OMRON_SCAN_GATE_TIMEOUT_MS='" + *c.value +
                                    "'; using default 15000ms");
        } else {
            EXPECT_TRUE(lines.empty()) << c.value.value_or("<unset>");
        }
    }
    // Leaves the variable unset for tests that run later in the same process.
    testing_db::set_env(kName, std::nullopt);
}

TEST(DebugLog, EchoSwitchFollowsTheLogFilter) {
    // A null filter means no echo. Level names match in any letter case, either as the global
    // level or for moravelle_lib, and a filter with invalid UTF-8 bytes is refused even though it
    // contains "debug".
    EXPECT_FALSE(d::echo_requested(nullptr));
    EXPECT_FALSE(d::echo_requested("Info"));
    EXPECT_FALSE(d::echo_requested("warn,moravelle_lib=info"));
    EXPECT_FALSE(d::echo_requested("\xff\xfe debug"));
    EXPECT_TRUE(d::echo_requested("warn,moravelle_lib=TRACE"));
    EXPECT_TRUE(d::echo_requested("warn,moravelle_lib=debug"));
    EXPECT_TRUE(d::echo_requested("Debug"));
}

TEST(DebugLog, EchoesWholeLinesOnStandardError) {
    CapturedLog log;
    ::testing::internal::CaptureStderr();
    // The flag controls the echo on standard error alone: both lines reach the log, but the second
    // must not appear with the echo prefix.
    d::DebugLog(true).line("connect start context=connecting timeout_secs=12");
    d::DebugLog(false).line("quiet line");
    const std::string echoed = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(echoed.find("[omron][debug] connect start context=connecting timeout_secs=12\n"), std::string::npos);
    EXPECT_EQ(echoed.find("[omron][debug] quiet line"), std::string::npos);
    EXPECT_EQ(log.lines(),
              (std::vector<std::string>{"debug connect start context=connecting timeout_secs=12", "debug quiet line"}));
}

TEST(PropertyNames, ListAndText) {
    // No bits set yields the single entry "none", not an empty list.
    EXPECT_EQ(d::props_to_vec(0), std::vector<std::string>{"none"});
    EXPECT_EQ(d::props_to_vec(0xFF),
              (std::vector<std::string>{"broadcast", "read", "write_without_response", "write", "notify", "indicate",
                                        "authenticated_signed_writes", "extended_properties"}));
    // 0x12 is 0x02 plus 0x10, the second and fifth bits, hence read and notify; names come out
    // from the lowest bit up.
    EXPECT_EQ(d::props_to_vec(0x12), (std::vector<std::string>{"read", "notify"}));
    EXPECT_EQ(d::props_text(0x12), "READ | NOTIFY");
    EXPECT_EQ(d::props_text(0x0C), "WRITE_WITHOUT_RESPONSE | WRITE");
}

TEST(OptionalText, NoneAndSome) {
    EXPECT_EQ(d::optional_text(std::optional<std::int64_t>{}), "None");
    EXPECT_EQ(d::optional_text(std::optional<std::int64_t>{-61}), "Some(-61)");
    EXPECT_EQ(d::optional_text(std::optional<std::uint64_t>{2450}), "Some(2450)");
    EXPECT_EQ(d::optional_text(std::optional<std::string>{}), "None");
    EXPECT_EQ(d::optional_text(std::optional<std::string>{"BLEsmart_\"1\"\n\x01"}),
              "Some(\"BLEsmart_\\\"1\\\"\\n\\u{1}\")");
}

}  // namespace
