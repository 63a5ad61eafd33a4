/*
 * Exercises the SQLite wrapper on real database files, each test in its own temporary home so that
 * the openers resolve their path there. The openers differ in what they do about a missing file:
 * one creates it with its folder, two report an error and one succeeds with an empty optional.
 * Statements are prepared, bound and then run or stepped, and a transaction lasts as long as its
 * object unless it is committed first. Failures come back as values whose text starts with the
 * caller's words or the opener's own, mostly followed by SQLite's message, and the tests compare
 * that text.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "db/connection.h"
#include "db/statement.h"
#include "db/temp_home.h"
#include "db/transaction.h"

namespace {

using testing_db::TempHome;

TEST(Connection, StoreCreatesMissingFoldersAndFileInWalModeWithForeignKeys) {
    TempHome home;
    // Checked before opening, so that the file found afterwards must come from open_store().
    ASSERT_FALSE(std::filesystem::exists(home.root() / "data"));
    auto connection = db::open_store();
    ASSERT_TRUE(connection) << connection.error();
    EXPECT_TRUE(std::filesystem::is_regular_file(home.database()));
    // SQLite keeps foreign key enforcement and the busy timeout per connection, not in the file,
    // so they are asked of the connection just opened.
    EXPECT_EQ(testing_db::query_integer(*connection, "PRAGMA foreign_keys"), 1);
    EXPECT_EQ(testing_db::query_integer(*connection, "PRAGMA busy_timeout"), 5000);
    // The journal mode is text, so it is read through a statement instead of query_integer().
    auto mode = db::Statement::prepare(*connection, "PRAGMA journal_mode", "mode");
    ASSERT_TRUE(mode && mode->step("mode"));
    EXPECT_EQ(mode->text(0), "wal");
}

// A missing file is an error for two of the openers, and only the second adds advice on what to
// run.
TEST(Connection, MissingFileIsReportedPerKindAndNeverCreated) {
    TempHome home;
    auto read_only = db::open_store_read_only();
    ASSERT_FALSE(read_only);
    EXPECT_EQ(read_only.error(), "DB_NOT_FOUND");
    auto monitor = db::open_existing_store();
    ASSERT_FALSE(monitor);
    EXPECT_EQ(monitor.error(), "DB_NOT_FOUND: Run 'varnolite db:init' first");
    auto if_present = db::open_existing_store_if_present();
    // The outer result tells that nothing failed, the inner optional that there is no store.
    ASSERT_TRUE(if_present) << if_present.error();
    EXPECT_FALSE(if_present->has_value());
    // Looked at after the three attempts, so a file or folder left by one of them would show here.
    EXPECT_FALSE(std::filesystem::exists(home.database()));
    EXPECT_FALSE(std::filesystem::exists(home.root() / "data"));
}

TEST(Connection, ExistingFileOpensForEveryKind) {
    TempHome home;
    // The returned connection is a temporary that is gone after this statement; what stays for the
    // openers below is the file.
    ASSERT_TRUE(db::open_store());
    EXPECT_TRUE(db::open_store_read_only());
    EXPECT_TRUE(db::open_existing_store());
    auto if_present = db::open_existing_store_if_present();
    ASSERT_TRUE(if_present);
    ASSERT_TRUE(if_present->has_value());
    // The first dereference unwraps the result, the second the optional inside it.
    EXPECT_EQ(testing_db::query_integer(**if_present, "PRAGMA foreign_keys"), 1);
}

TEST(Connection, ReadOnlyConnectionRefusesWrites) {
    TempHome home;
    ASSERT_TRUE(db::open_store());
    auto connection = db::open_store_read_only();
    ASSERT_TRUE(connection);
    // The second argument becomes the prefix of the error text, ahead of SQLite's own message.
    auto write = connection->exec("CREATE TABLE t (x)", "Write failed");
    ASSERT_FALSE(write);
    EXPECT_EQ(write.error(), "Write failed: attempt to write a readonly database");
}

TEST(Connection, OpenFailuresNameWhatFailed) {
    TempHome home;
    // A plain file where the folder should be.
    std::ofstream(home.root() / "data") << "x";
    auto blocked = db::open_store();
    ASSERT_FALSE(blocked);
    // Only the prefix is compared; the rest of the message is left open.
    EXPECT_TRUE(blocked.error().starts_with("Failed to create DB directory: ")) << blocked.error();

    // The plain file has to go first, or create_directories() could not make a folder of that
    // name.
    std::filesystem::remove(home.root() / "data");
    // A folder where the file should be.
    std::filesystem::create_directories(home.database());
    auto store = db::open_store();
    ASSERT_FALSE(store);
    EXPECT_EQ(store.error(), "Failed to open database: unable to open database file");
    // Something exists at the path, so this is an open failure and not DB_NOT_FOUND. The wording
    // differs from that of open_store().
    auto monitor = db::open_existing_store();
    ASSERT_FALSE(monitor);
    EXPECT_EQ(monitor.error(), "Failed to open DB: unable to open database file");
}

TEST(Statement, BindsPositionallyAndReportsFailuresWithTheLibraryText) {
    TempHome home;
    auto connection = db::open_store();
    ASSERT_TRUE(connection);
    testing_db::exec(*connection, "CREATE TABLE t (a INTEGER NOT NULL, b REAL, c TEXT)");
    // The columns are listed as c, b, a, so the first bound value goes to c and the third to a.
    // Binding in table order would put the values in the wrong columns.
    auto insert = db::Statement::prepare(*connection, "INSERT INTO t (c, b, a) VALUES (?1, ?2, ?3)", "Insert");
    ASSERT_TRUE(insert);
    // The apostrophe shows that text is bound and not pasted into the SQL; the empty optional is
    // stored as NULL.
    ASSERT_TRUE(insert->bind(std::string("it's"), std::optional<double>{}, std::int64_t{7}));
    ASSERT_TRUE(insert->run());

    auto select = db::Statement::prepare(*connection, "SELECT a, b, c FROM t", "Select");
    ASSERT_TRUE(select);
    // value() is the row flag: true for a row, false at the end. The result's own truth would tell
    // only that stepping did not fail.
    ASSERT_TRUE(select->step("Select").value());
    EXPECT_EQ(select->integer(0), 7);
    EXPECT_EQ(select->optional_number(1), std::nullopt);
    EXPECT_EQ(select->optional_text(2), "it's");
    EXPECT_FALSE(select->step("Select").value());

    auto bad_sql = db::Statement::prepare(*connection, "SELEC 1", "SQL prepare error");
    ASSERT_FALSE(bad_sql);
    EXPECT_EQ(bad_sql.error(), "SQL prepare error: near \"SELEC\": syntax error");

    auto null_a = db::Statement::prepare(*connection, "INSERT INTO t (a) VALUES (?1)", "Insert");
    // Binding NULL succeeds. The constraint is checked when the statement runs, and run() takes no
    // text, so the prefix is the one given to prepare().
    ASSERT_TRUE(null_a && null_a->bind(std::nullopt));
    auto failed = null_a->run();
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "Insert: NOT NULL constraint failed: t.a");
}

// The inner blocks set when each transaction object is destroyed. The first ends without a commit
// and its row is gone; the second is committed, so its destruction leaves the row in place.
TEST(Transaction, RollsBackUnlessCommitted) {
    TempHome home;
    auto connection = db::open_store();
    ASSERT_TRUE(connection);
    testing_db::exec(*connection, "CREATE TABLE t (x)");
    {
        auto transaction = db::Transaction::begin(*connection, "Begin");
        ASSERT_TRUE(transaction);
        testing_db::exec(*connection, "INSERT INTO t VALUES (1)");
    }
    EXPECT_EQ(testing_db::query_integer(*connection, "SELECT COUNT(*) FROM t"), 0);
    {
        auto transaction = db::Transaction::begin(*connection, "Begin");
        ASSERT_TRUE(transaction);
        testing_db::exec(*connection, "INSERT INTO t VALUES (1)");
        ASSERT_TRUE(transaction->commit("Commit"));
        // A transaction can be committed once; a second attempt reports failure and does not undo
        // the first.
        EXPECT_FALSE(transaction->commit("Commit"));
    }
    EXPECT_EQ(testing_db::query_integer(*connection, "SELECT COUNT(*) FROM t"), 1);
}

TEST(Transaction, WriterMeetsAnotherWritersLockAsLocked) {
    TempHome home;
    auto first = db::open_store();
    auto second = db::open_store();
    ASSERT_TRUE(first && second);
    // The first connection writes nothing, yet the second cannot begin, so begin() takes the write
    // lock at once and not at the first write. This object must stay alive until the second
    // attempt, as its end would release the lock.
    auto held = db::Transaction::begin(*first, "Begin");
    ASSERT_TRUE(held);
    // Shorten the wait for this test only; the product waits 5000 ms.
    testing_db::exec(*second, "PRAGMA busy_timeout = 10");
    auto blocked = db::Transaction::begin(*second, "Failed to begin");
    ASSERT_FALSE(blocked);
    EXPECT_EQ(blocked.error(), "Failed to begin: database is locked");
}

}  // namespace
