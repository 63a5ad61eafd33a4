/*
 * Checks lib::decode_args against a small argument table for a command called 'demo'. A
 * parameterized test feeds it JSON texts and compares either success or the exact error text, and
 * a separate test reads decoded values back through the accessors. Both use the same table, so a
 * change to its keys, types or order can alter the expected results.
 */
#include <gtest/gtest.h>

#include "lib/args.h"

namespace {

using lib::ArgSpec;
using lib::ArgType;

// The first two entries are required; the rest, with false as their third field, are optional.
// Order counts: {"personId": true} also lacks name, yet the error is about personId, which comes
// first.
const ArgSpec kSpecs[] = {
    {"personId", ArgType::integer},       {"name", ArgType::text},
    {"weightKg", ArgType::number, false}, {"bytes", ArgType::bytes, false},
    {"commit", ArgType::boolean, false},
};

struct DecodeCase {
    const char* json;
    const char* error;  // nullptr: decodes
};

class DecodeArgs : public testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeArgs, AcceptsOrNamesTheArgumentAndCommand) {
    const auto result = lib::decode_args("demo", kSpecs, nlohmann::json::parse(GetParam().json));
    if (GetParam().error == nullptr) {
        EXPECT_TRUE(result.has_value()) << result.error();
    } else {
        // Stops here when decoding succeeded, because error() may not be read from a result that
        // holds a value.
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error(), GetParam().error);
    }
}

// Null counts as absent, and 2.0 passes as an integer but 1.5 does not. The smallest 64-bit value,
// -9223372036854775808, is accepted, while 9223372036854775808, one above the largest, is out of
// range. For bytes, one bad element such as 256 or -1 refuses the whole argument, and the message
// says it got a list without naming the element.
INSTANTIATE_TEST_SUITE_P(
    Cases, DecodeArgs,
    testing::Values(
        DecodeCase{R"({"personId": 1, "name": "A"})", nullptr},
        DecodeCase{R"({"personId": 1, "name": "A", "weightKg": null, "bytes": null})", nullptr},
        DecodeCase{R"({"personId": 2.0, "name": "A", "weightKg": 70, "bytes": [0, 255], "commit": false})", nullptr},
        DecodeCase{R"({"personId": -9223372036854775808, "name": ""})", nullptr},
        DecodeCase{R"({"name": "A"})", "Missing required argument 'personId' for command 'demo'"},
        DecodeCase{R"({"personId": null, "name": "A"})", "Missing required argument 'personId' for command 'demo'"},
        DecodeCase{R"({"personId": "1", "name": "A"})",
                   "Invalid argument 'personId' for command 'demo': expected an integer, got a text"},
        DecodeCase{R"({"personId": 1.5, "name": "A"})",
                   "Invalid argument 'personId' for command 'demo': expected an integer, got a number out of range"},
        DecodeCase{R"({"personId": 9223372036854775808, "name": "A"})",
                   "Invalid argument 'personId' for command 'demo': expected an integer, got a number out of range"},
        // The first failing argument in table order is the one reported.
        DecodeCase{R"({"personId": true})",
                   "Invalid argument 'personId' for command 'demo': expected an integer, got a boolean"},
        DecodeCase{R"({"personId": 1, "name": 5})",
                   "Invalid argument 'name' for command 'demo': expected a text, got a number"},
        DecodeCase{R"({"personId": 1, "name": "A", "bytes": 7})",
                   "Invalid argument 'bytes' for command 'demo': expected a list of integers 0 to 255, got a number"},
        DecodeCase{R"({"personId": 1, "name": "A", "weightKg": "70"})",
                   "Invalid argument 'weightKg' for command 'demo': expected a number, got a text"},
        DecodeCase{R"({"personId": 1, "name": "A", "bytes": [1, 256]})",
                   "Invalid argument 'bytes' for command 'demo': expected a list of integers 0 to 255, got a list"},
        DecodeCase{R"({"personId": 1, "name": "A", "bytes": [-1]})",
                   "Invalid argument 'bytes' for command 'demo': expected a list of integers 0 to 255, got a list"},
        DecodeCase{R"({"personId": 1, "name": "A", "commit": 1})",
                   "Invalid argument 'commit' for command 'demo': expected a boolean, got a number"},
        DecodeCase{R"({"personId": 1, "name": "A", "commit": "true"})",
                   "Invalid argument 'commit' for command 'demo': expected a boolean, got a text"},
        DecodeCase{R"([])", "Invalid arguments for command 'demo': expected an object"}));

TEST(DecodeArgs, OptionalValuesReadBackAsAbsentOrGiven) {
    const auto args = lib::decode_args(
        "demo", kSpecs, nlohmann::json::parse(R"({"personId": 7, "name": "Bob", "bytes": [1, 2], "commit": true})"));
    ASSERT_TRUE(args);
    EXPECT_EQ(args->integer("personId"), 7);
    EXPECT_EQ(args->text("name"), "Bob");
    // weightKg is left out of the JSON above, so its accessor gives an empty optional rather than
    // an error or a zero.
    EXPECT_FALSE(args->optional_number("weightKg"));
    EXPECT_EQ(args->bytes("bytes"), (std::vector<std::uint8_t>{1, 2}));
    EXPECT_TRUE(args->boolean("commit"));
}

}  // namespace
