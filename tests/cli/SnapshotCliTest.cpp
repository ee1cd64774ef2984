// export --snapshot through the real program: a receiver seeded through an inbox, and
// requests that are refused before anything is written.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/cli/CliPair.h"

namespace fs = std::filesystem;

class SnapshotCliTest : public CliPairTest {};

TEST_F(SnapshotCliTest, SeedsAReceiverThroughTheInboxAndLaterChangesFollow) {
    for (int i = 1; i <= 5; ++i)
        Sql(Sender, "insert into T (ID, NAME) values (" + std::to_string(i) + ", 'n" + std::to_string(i) + "')");
    const fs::path box = Dir / "box";
    fs::create_directories(box);
    // --snapshot sends the item's current rows rather than its captured operations; the file's
    // range 0-5 ends at the last operation that existed when the snapshot was taken.
    const auto seeded = Cli(Join({"export"}, On(Sender, {"--item", "1", "--snapshot", "--outbox", box.string()})));
    ASSERT_EQ(seeded.Exit, 0) << seeded.Err;
    EXPECT_NE(seeded.Err.find("Snapshot of item 1: 5 row(s); the item's exports continue after operation 5"),
              std::string::npos)
        << seeded.Err;
    // A file name holds the item id, then the first and last operation numbers, each padded to ten
    // digits.
    EXPECT_TRUE(fs::exists(box / "item1_0000000000-0000000005.swp"));
    // Nothing of the five inserts travels again; a later change does.
    Sql(Sender, "update T set NAME = 'later' where ID = 2");
    // This export continues after operation 5, so only the update, operation 6, travels.
    ASSERT_EQ(Cli(Join({"export"}, On(Sender, {"--item", "1", "--outbox", box.string()}))).Exit, 0);
    EXPECT_TRUE(fs::exists(box / "item1_0000000006-0000000006.swp"));
    // The inbox holds both files; the snapshot's name, starting at 0, sorts before the file for
    // operation 6.
    const auto imported = Cli(Join({"import"}, On(Receiver, {"--inbox", box.string()})));
    ASSERT_EQ(imported.Exit, 0) << imported.Err;
    const char* rows = "select DD_REPL_DB, DD_REPL_KEY, ID, NAME from T order by ID";
    // The receiver must match the sender in the replication columns too, not only ID and NAME.
    EXPECT_EQ(Rows(Receiver, rows), Rows(Sender, rows));
    // An empty DD_TMP_LOG shows that nothing was left pending or failed on the receiver.
    EXPECT_EQ(Rows(Receiver, "select count(*) from DD_TMP_LOG"), std::vector<std::string>{"0"});
}

TEST_F(SnapshotCliTest, BadRequestsChangeNothing) {
    const fs::path other = Dir / "notes.txt";
    { std::ofstream(other) << "not a transport file\n"; }
    struct Case {
        std::vector<std::string> args;
        int exit;
        std::string message;
    };
    // Exit code 2 marks option combinations that are wrong in themselves; exit code 1 marks
    // problems found in the file, the configuration or the item's tables.
    const Case cases[] = {
        {{"--item", "1", "--snapshot"}, 2, "--snapshot needs either --file or --outbox"},
        {{"--item", "1", "--snapshot", "--file", (Dir / "x.swp").string(), "--start", "3"}, 2,
         "option --start does not go with --snapshot"},
        {{"--item", "1", "--table", "T", "--file", (Dir / "x.swp").string()}, 2, "option --table goes with --snapshot"},
        {{"--item", "1", "--snapshot", "--file", other.string()}, 1, "holds something other than a log-transport file"},
        {{"--item", "7", "--snapshot", "--file", (Dir / "x.swp").string()}, 1, "replication item 7 does not exist"},
        {{"--item", "1", "--snapshot", "--table", "NOPE", "--file", (Dir / "x.swp").string()}, 1,
         "Table NOPE is not sent by replication item 1"},
    };
    for (const auto& c : cases) {
        const auto run = Cli(Join({"export"}, On(Sender, c.args)));
        EXPECT_EQ(run.Exit, c.exit) << run.Err;
        EXPECT_NE(run.Err.find(c.message), std::string::npos) << run.Err;
    }
    // The file that is not a transport file keeps its text, no x.swp is created, and no export
    // history row is added.
    EXPECT_EQ(clitest::ReadAll(other), "not a transport file\n");
    EXPECT_FALSE(fs::exists(Dir / "x.swp"));
    auto config = testdb::OpenConnection(Config);
    EXPECT_EQ(testdb::IntValue(config, "select count(*) from DD_REPL_HISTORY"), 0);
}
