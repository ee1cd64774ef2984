// compare through the real program: exit status, text and JSON, and a repair file that
// the ordinary import takes.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/cli/CliPair.h"

namespace fs = std::filesystem;

// Compare tests use CliPair's sender, receiver and item 1.
class CompareCliTest : public CliPairTest {
protected:
    // Runs compare on the sender (--db) against the receiver (--to) for item 1. Any extra options
    // follow --config.
    clitest::CliRun Compare(std::vector<std::string> more = {}) {
        return Cli(Join({"compare", "--item", "1", "--to", Receiver}, On(Sender, more)));
    }
};

// Seeds the receiver until compare reports equal, then breaks two rows. It checks the text and
// JSON reports, and that importing the repair file restores equality.
TEST_F(CompareCliTest, TellsDifferencesAndItsRepairMakesTheReceiverEqual) {
    for (int i = 1; i <= 4; ++i)
        Sql(Sender, "insert into T (ID, NAME) values (" + std::to_string(i) + ", 'n" + std::to_string(i) + "')");
    const std::string seed = (Dir / "seed.swp").string();
    // A snapshot export carries all four rows, so the first compare starts from equal tables.
    ASSERT_EQ(Cli(Join({"export"}, On(Sender, {"--item", "1", "--snapshot", "--file", seed}))).Exit, 0);
    ASSERT_EQ(Cli(Join({"import"}, On(Receiver, {"--file", seed}))).Exit, 0);
    auto same = Compare();
    // Exit 0 means the tables are equal.
    EXPECT_EQ(same.Exit, 0) << same.Err;
    EXPECT_NE(same.Out.find("T: 4 equal, 0 differing"), std::string::npos) << same.Out;
    EXPECT_NE(same.Out.find("status: equal"), std::string::npos) << same.Out;

    // One row is changed and one deleted at the receiver only.
    Sql(Receiver, "update T set NAME = 'x' where ID = 2");
    Sql(Receiver, "delete from T where ID = 3");
    const auto differs = Compare({"--verbose"});
    EXPECT_EQ(differs.Exit, 1) << differs.Err;
    // The counts trace as follows: IDs 1 and 4 are equal, ID 2 differs in NAME, and ID 3 is
    // missing.
    EXPECT_NE(differs.Out.find("T: 2 equal, 1 differing (NAME), 1 missing at the receiver"), std::string::npos)
        << differs.Out;
    // --verbose lists each missing row by its key.
    EXPECT_NE(differs.Out.find("  missing (1,3) ID=3"), std::string::npos) << differs.Out;
    const auto json = Compare({"--format", "json"});
    EXPECT_EQ(json.Exit, 1);
    // The same counts in JSON, with the differing columns as an array.
    EXPECT_NE(json.Out.find("\"table\": \"T\", \"equal\": 2, \"differing\": 1, \"differing_columns\": [\"NAME\"], "
                            "\"missing\": 1"),
              std::string::npos)
        << json.Out;
    EXPECT_NE(json.Out.find("\"same\": false}"), std::string::npos) << json.Out;

    const std::string repair = (Dir / "repair.swp").string();
    const auto repaired = Compare({"--repair", repair});
    // Writing a repair still exits 1, because the tables differed when compared. A .sha256 file is
    // written beside the repair.
    EXPECT_EQ(repaired.Exit, 1) << repaired.Err;
    EXPECT_TRUE(fs::exists(repair + ".sha256"));
    // The repair file goes through the ordinary import, like any log-transport file.
    ASSERT_EQ(Cli(Join({"import"}, On(Receiver, {"--file", repair}))).Exit, 0);
    // After the repair, compare finds the tables equal and exits 0.
    EXPECT_EQ(Compare().Exit, 0);
}

// Bad or missing options are usage errors (2). An unknown item or a receiver file that does not
// exist are failures (1). Messages are looked for in Err.
TEST_F(CompareCliTest, BadRequestsAreUsageErrorsOrFailures) {
    struct Case {
        std::vector<std::string> args;
        int exit;
        std::string message;
    };
    const Case cases[] = {
        {Join({"compare", "--item", "1"}, On(Sender)), 2, "option --to (the receiver) is required"},
        {Join({"compare", "--item", "1", "--to", Sender}, On(Sender)), 2, "the receiver (--to) is the sender (--db)"},
        {Join({"compare", "--item", "1", "--to", Receiver, "--format", "xml"}, On(Sender)), 2,
         "option --format takes text or json"},
        {Join({"compare", "--item", "5", "--to", Receiver}, On(Sender)), 1, "Replication item 5 does not exist"},
        {Join({"compare", "--item", "1", "--to", (Dir / "none.gdb").string()}, On(Sender)), 1, "none.gdb"},
    };
    for (const auto& c : cases) {
        const auto run = Cli(c.args);
        EXPECT_EQ(run.Exit, c.exit) << run.Err;
        // Each case's message must appear in standard error.
        EXPECT_NE(run.Err.find(c.message), std::string::npos) << run.Err;
    }
}
