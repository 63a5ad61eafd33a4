/*
 * Follows the progress lines that sync runs put on a shared board. Opening a run returns an entry
 * that owns one line; its sink updates that line, and destroying the entry removes it. The tests
 * read the board through snapshots between these steps.
 */
#include <optional>

#include <gtest/gtest.h>

#include "lib/sync_progress_board.h"

namespace {

using Stage = monitor_store::SyncProgress::Stage;

TEST(SyncProgressBoard, ShowsEachRunFromOpenUntilItEnds) {
    lib::SyncProgressBoard board;
    EXPECT_EQ(board.snapshot().dump(), "[]");
    {
        // The inner blocks set how long each entry lives, so closing a brace is what ends a run.
        auto by_person = board.open("AA:01", 7);
        by_person.sink()({.stage = Stage::reading_records, .done = 12, .total = 50});
        {
            // A second run of the same monitor keeps its own line and does not end the first's.
            auto by_monitor = board.open("AA:01", std::nullopt);
            EXPECT_EQ(board.snapshot().dump(),
                      R"([{"ble_id":"AA:01","person_id":7,"stage":"reading_records","done":12,"total":50,)"
                      R"("text":"Reading records 12/50"},)"
                      R"({"ble_id":"AA:01","person_id":null,"stage":"connecting","done":0,"total":0,)"
                      R"("text":"Connecting..."}])");
        }
        by_person.sink()({.stage = Stage::storing});
        // The entry left on the board is the first run's, although both had the same monitor id.
        ASSERT_EQ(board.snapshot().size(), 1u);
        EXPECT_EQ(board.snapshot()[0]["text"], "Storing readings...");
    }
    EXPECT_EQ(board.snapshot().dump(), "[]");
}

TEST(SyncProgressBoard, AMonitorOfSeveralIsNamedAndItsLineMovesWithItsEntry) {
    lib::SyncProgressBoard board;
    // The optional lets the test end the entry with reset() at a chosen point, without a block of
    // its own.
    std::optional<lib::SyncProgressBoard::Entry> turn;
    turn.emplace(board.open("BB:02", 7, "'BPM-2B' (2 of 2)"));
    turn->sink()({.stage = Stage::receiving_measurements, .done = 3});
    ASSERT_EQ(board.snapshot().size(), 1u);
    EXPECT_EQ(board.snapshot()[0]["text"], "'BPM-2B' (2 of 2): Receiving measurements 3");
    turn.reset();
    EXPECT_EQ(board.snapshot().dump(), "[]");
}

}  // namespace
