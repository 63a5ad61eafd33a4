/*
 * Checks the JSON summary of the diagnostics and the system facts it can draw on. The summary is
 * built from application details, a Bluetooth stack report, a store that may be an error, and a
 * redaction, so the tests pass in made-up reports and need no Bluetooth hardware. Missing parts
 * must show up as a text saying so, not as a failure.
 */
#include "diagnose/summary.h"

#include <gtest/gtest.h>

#include <fstream>

#include "ble/stack_report.h"
#include "db/temp_home.h"
#include "diagnose/system_facts.h"
#include "support/temp_dir.h"

namespace {

using nlohmann::ordered_json;

// Both Name and Alias carry the computer's name, which the summary must withhold while keeping the
// other properties.
ble::StackReport bluez_with_one_adapter() {
    return {.backend = "bluez",
            .version = "5.66",
            .adapters = std::vector<ble::AdapterReport>{{"/org/bluez/hci0",
                                                         {{"Address", "00:1A:7D:DA:71:10"},
                                                          {"Name", "annes-laptop"},
                                                          {"Alias", "Anne's laptop"},
                                                          {"Powered", true}}}}};
}

TEST(Summary, ReportsTheStackAsBlueZDoesButNotTheComputersName) {
    std::expected<db::Connection, std::string> store = std::unexpected("DB_NOT_FOUND");
    // The redaction knows no names and no home folder, so the withheld texts below come from the
    // summary itself.
    const ordered_json summary = diagnose::build_summary({.name = "Moravelle", .version = "0.1.6", .build = {}},
                                                         bluez_with_one_adapter(), store, diagnose::Redaction({}, ""));
    const ordered_json& bluetooth = summary["bluetooth"];
    EXPECT_EQ(bluetooth["backend"], "bluez");
    EXPECT_EQ(bluetooth["bluez_version"], "5.66");
    EXPECT_FALSE(bluetooth.contains("unavailable_reason"));
    const ordered_json& properties = bluetooth["adapters"][0]["properties"];
    EXPECT_EQ(properties["Address"], "00:1A:7D:DA:71:10");
    EXPECT_EQ(properties["Powered"], true);
    EXPECT_EQ(properties["Name"], "withheld (the computer's name)");
    EXPECT_EQ(properties["Alias"], "withheld (the computer's name)");
    EXPECT_EQ(summary["store"], "DB_NOT_FOUND");

    // The member order a maintainer reads top to bottom.
    std::vector<std::string> members;
    // ordered_json keeps the order of insertion, so this compares the sequence and not just the
    // set of members.
    for (const auto& [key, value] : summary.items()) members.push_back(key);
    EXPECT_EQ(members, (std::vector<std::string>{"generated_at", "application", "system", "bluetooth", "store",
                                                 "paired_monitors", "sync_runs"}));
}

// The reason is added as an extra member, while the version and adapters still appear as
// "unavailable".
TEST(Summary, ABackendWithoutBlueZSaysUnavailableWithTheReason) {
    std::expected<db::Connection, std::string> store = std::unexpected("DB_NOT_FOUND");
    const ordered_json summary =
        diagnose::build_summary({}, {.backend = "bluez", .unavailable_reason = "BlueZ could not be asked: x"}, store,
                                diagnose::Redaction({}, ""));
    EXPECT_EQ(summary["bluetooth"], (ordered_json{{"backend", "bluez"},
                                                  {"bluez_version", "unavailable"},
                                                  {"adapters", "unavailable"},
                                                  {"unavailable_reason", "BlueZ could not be asked: x"}}));
}

TEST(Summary, AStoreOfAnEarlierVersionHoldsNoMedications) {
    testing_db::TempHome home;
    {
        // The inner block closes this connection before the store is opened again read-only.
        auto c = testing_db::open_seeded_store();
        testing_db::add_person(c, "Ann");
        // Dropping the table imitates a store made before medications existed; the count must then
        // be 0 and not an error.
        testing_db::exec(c, "DROP TABLE medications");
    }
    std::expected<db::Connection, std::string> store = db::open_store_read_only();
    ASSERT_TRUE(store) << store.error();
    const ordered_json summary = diagnose::build_summary({}, {.backend = "sim"}, store, diagnose::Redaction({}, ""));
    EXPECT_EQ(summary["store"], (ordered_json{{"people", 1}, {"readings", 0}, {"medications", 0}}));
}

TEST(SystemFacts, OsReleaseFieldsAreReadAsTheFileWritesThem) {
    testing_support::TempDir temp;
    // The unnamed stream is closed at the end of the statement, so the file is complete when it is
    // read.
    std::ofstream(temp / "os-release")
        << "# a comment\nNAME=\"Debian GNU/Linux\"\nVERSION_ID='12'\n\nID=debian\nbroken line\n";
    // Double and single quotes are stripped and bare values kept, while the comment, the empty
    // line and the line without an equals sign are skipped.
    EXPECT_EQ(diagnose::os_release(temp / "os-release"),
              (ordered_json{{"NAME", "Debian GNU/Linux"}, {"VERSION_ID", "12"}, {"ID", "debian"}}));
    // A missing file gives a plain string in place of the object.
    EXPECT_EQ(diagnose::os_release(temp / "missing"), "unavailable");
}

}  // namespace
