/*
 * Checks how private names and the home folder are replaced in free text and in JSON. A redaction
 * is built from people with their names, plus the home folder, and gives each person an alias by
 * position in that list. The cases fix where a name counts as a whole word.
 */
#include "diagnose/redaction.h"

#include <gtest/gtest.h>

namespace {

using diagnose::Redaction;

TEST(Redaction, ReplacesNamesAsWholeWordsAndTheHomeFolder) {
    const Redaction redaction({{7, {"Anne Marie", "Anne", "Okafor"}}, {9, {"Dee", "", ""}}, {12, {"Ann", "Ann", ""}}},
                              "/home/anne");
    // The longest name has to win, or "Anne Marie" would become "person 1 Marie". "Annë" stays
    // because the accented letter continues the word after "Ann", and empty names must match
    // nothing.
    const struct {
        const char* text;
        const char* redacted;
    } cases[] = {
        {"Bound 'Hall' to Anne Marie.", "Bound 'Hall' to person 1."},
        {"No device is bound for Dee. Bind one first.", "No device is bound for person 2. Bind one first."},
        {"Anne's monitor, Okafor family", "person 1's monitor, person 1 family"},
        {"Annex and Deen and Ann", "Annex and Deen and person 3"},
        {"Annë and Deé", "Annë and Deé"},
        {"Made /home/anne/.local/share/Moravelle private", "Made ~/.local/share/Moravelle private"},
        {"/home/anneke/file stays", "/home/anneke/file stays"},
        {"", ""},
    };
    for (const auto& [text, redacted] : cases) EXPECT_EQ(redaction.apply(text), redacted) << text;
}

TEST(Redaction, AliasesFollowTheOrderGivenAndApplyInsideJson) {
    const Redaction redaction({{3, {"Bo"}}, {1, {"Al"}}}, "");
    EXPECT_EQ(redaction.alias(3), "person 1");
    EXPECT_EQ(redaction.alias(1), "person 2");
    EXPECT_EQ(redaction.alias(99), "person ?");

    // Strings are redacted at any depth shown here, while the member name "Bo", the number and the
    // null stay as they are.
    nlohmann::ordered_json json = {{"Bo", "Bo and Al"}, {"list", {"Al", 4, nullptr}}};
    redaction.apply_to(json);
    EXPECT_EQ(json.dump(), R"({"Bo":"person 1 and person 2","list":["person 2",4,null]})");
}

}  // namespace
