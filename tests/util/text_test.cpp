#include <gtest/gtest.h>

#include "util/text.h"

namespace {

TEST(Trim, RemovesUnicodeWhiteSpaceOnly) {
    const std::pair<std::string, std::string> cases[] = {
        {"  Alice  ", "Alice"},
        {"\t\n\v\f\r Bob\r\n", "Bob"},
        {"\u00A0\u2003Zoë\u3000\u2029", "Zoë"},  // no-break, em and ideographic spaces, paragraph separator
        {"\u0085Eve\u0085", "Eve"},              // NEXT LINE
        {"Ann Lee", "Ann Lee"},                  // inner space kept
        {"\u200BZed\u200B", "\u200BZed\u200B"},  // zero-width space is not white space
        {"   ", ""},
        {"", ""},
        {" \xC3", "\xC3"},  // a cut character stops the trim instead of being split
    };
    for (const auto& [input, expected] : cases) EXPECT_EQ(util::trim(input), expected) << input;
}

TEST(LowerCase, Utf8AndAscii) {
    EXPECT_EQ(util::utf8_lower("ÄRZTIN Zoë"), "ärztin zoë");
    EXPECT_EQ(util::utf8_lower("A\xFF"), "A\xFF");  // not UTF-8: unchanged
    EXPECT_EQ(util::ascii_lower("BLEsmart_ÄB"), "blesmart_Äb");
    EXPECT_TRUE(util::ascii_iequal("BLEsmart_00AB", "blesmart_00ab"));
    EXPECT_FALSE(util::ascii_iequal("Ä", "ä"));
    EXPECT_FALSE(util::ascii_iequal("abc", "abcd"));
}

}  // namespace
