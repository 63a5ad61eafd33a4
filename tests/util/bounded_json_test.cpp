/*
 * Checks that the bounded JSON parser refuses text that is too large, too deep or malformed, with
 * a message for each kind, and otherwise returns what the plain nlohmann parser returns. One test
 * feeds input that must fail. The other feeds input that sits at the depth limit or only looks
 * deep.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/error_of.h"
#include "util/bounded_json.h"

namespace {

using testing_support::error_of;

std::string nested(std::size_t depth, char open = '[', char close = ']') {
    return std::string(depth, open) + std::string(depth, close);
}

TEST(BoundedJson, RefusesTextBeyondItsBoundsBeforeParsing) {
    const util::JsonLimits limits{.max_bytes = 1000, .max_depth = 8};
    // Nine objects inside one another with balanced braces: 55 bytes of valid JSON, so only the
    // depth limit can refuse it.
    const std::string deep_object = [] {
        std::string text;
        for (int i = 0; i < 9; ++i) text += R"({"a":)";
        return text + "1" + std::string(9, '}');
    }();
    struct Case {
        std::string text;
        std::string error;
    };
    for (const Case& c : {
             Case{nested(9), "JSON nested deeper than 8 levels"},
             Case{deep_object, "JSON nested deeper than 8 levels"},
             // Unclosed, as an attacker would send it: refused without building anything.
             Case{std::string(200000, '['), "JSON larger than 1000 bytes"},
             Case{"[" + std::string(1000, ' ') + "]", "JSON larger than 1000 bytes"},
             Case{"{", "not valid JSON"},
             Case{"", "not valid JSON"},
             Case{R"({"a": 1} x)", "not valid JSON"},
         }) {
        // The 200,000 brackets break both limits, yet the size message is expected, so size must
        // be the bound reported first.
        const auto parsed = util::parse_bounded_json(c.text, limits);
        ASSERT_FALSE(parsed) << c.text.substr(0, 40);
        EXPECT_EQ(parsed.error(), c.error) << c.text.substr(0, 40);
    }
    // The default bound stops the 200,000 open brackets that used to overflow the stack.
    EXPECT_EQ(error_of(util::parse_bounded_json(std::string(200000, '['))), "JSON nested deeper than 64 levels");
}

TEST(BoundedJson, CountsOnlyRealNesting) {
    const util::JsonLimits limits{.max_bytes = 1000, .max_depth = 8};
    // Exactly at the bound, siblings that never nest, and brackets or escaped quotes inside strings.
    for (const std::string& text :
         std::vector<std::string>{nested(8), "[[],[],[],[],[],[],[],[],[],[]]", R"({"text": "[[[[[[[[[[{{{{{{{{{{"})",
                                  R"(["\"[[[[[[[[[[\\", 2])"}) {
        // In the last text the escaped quote keeps the string open over ten brackets, and the
        // escaped backslash leaves the next quote free to close it. A scan that ended the string
        // too early would count ten levels.
        const auto parsed = util::parse_bounded_json(text, limits);
        ASSERT_TRUE(parsed) << text << ": " << parsed.error();
        EXPECT_EQ(*parsed, nlohmann::json::parse(text));
    }
}

}  // namespace
