/*
 * Checks that csv_field quotes a field holding a comma, a quote or a line break, doubles inner
 * quotes, and leaves other text, empty or non-ASCII, as it is.
 */
#include <gtest/gtest.h>

#include "cli/csv.h"

namespace {

TEST(CsvTest, FieldsAreQuotedOnlyWhenTheyMustBe) {
    const struct {
        const char* text;
        const char* written;
    } cases[] = {
        {"BLEsmart_0000", "BLEsmart_0000"},
        {"", ""},
        {"Hall, upstairs", "\"Hall, upstairs\""},
        {"the \"good\" one", "\"the \"\"good\"\" one\""},
        {"two\nlines", "\"two\nlines\""},
        {"carriage\rreturn", "\"carriage\rreturn\""},
        {"Küche", "Küche"},
    };
    for (const auto& c : cases) EXPECT_EQ(cli::csv_field(c.text), c.written) << c.text;
}

}  // namespace
