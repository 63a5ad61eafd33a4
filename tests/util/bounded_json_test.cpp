#include <gtest/gtest.h>

#include "util/bounded_json.h"

namespace {

TEST(BoundedJsonTest, AcceptsUpToTheBoundsAndNamesWhatIsExceeded) {
    const util::JsonBounds bounds{.max_bytes = 32, .max_depth = 2};
    EXPECT_EQ(util::parse_bounded_json(R"({"a":[1,2]})", bounds, "the test")->dump(), R"({"a":[1,2]})");
    EXPECT_EQ(util::parse_bounded_json(R"("text")", bounds, "the test")->dump(), R"("text")");
    EXPECT_EQ(util::parse_bounded_json(R"({"a":[[1]]})", bounds, "the test").error(),
              "the test is nested deeper than 2 levels");
    EXPECT_EQ(util::parse_bounded_json(std::string(33, ' '), bounds, "the test").error(),
              "the test is larger than 32 bytes");
    EXPECT_TRUE(util::parse_bounded_json("{", bounds, "the test").error().starts_with("the test is not valid JSON: "));
}

}  // namespace
