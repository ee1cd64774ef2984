// quillon-cli conflict-rule, import --on-conflict and conflicts: a round of conflicting
// changes held for the operator, counted by status, and applied or dropped by command.
#include "tests/cli/CliPair.h"

namespace {

using clitest::ShellQuote;

// Fixture for the conflict commands. It adds a jq-based JSON probe and a helper that builds one
// round in which every incoming change clashes with a change made at the receiver.
class ConflictsCliTest : public CliPairTest {
protected:
    // One jq filter applied to the JSON output of a command.
    std::string Json(const std::vector<std::string>& args, const std::string& filter) {
        // The credentials travel in the environment. Stderr is thrown away so that only the
        // command's JSON reaches jq. jq -c prints each result on one compact line, which is why
        // every expected string ends in a newline.
        std::string command = "ISC_USER=SYSDBA ISC_PASSWORD=masterkey " + ShellQuote(QUILLON_CLI);
        for (const auto& a : args) command += " " + ShellQuote(a);
        return clitest::Shell(command + " 2>/dev/null | jq -c " + ShellQuote(filter));
    }

    // Rows 1 and 2 at both sides, then each side renames both.
    std::string ConflictingRound() {
        const std::string first = (Dir / "first.swp").string(), second = (Dir / "second.swp").string();
        Sql(Sender, "insert into T (ID, NAME) values (1, 'one')");
        Sql(Sender, "insert into T (ID, NAME) values (2, 'two')");
        // The first export and import give both sides the same base rows, 'one' and 'two'. This is
        // the old value that each later conflict records.
        EXPECT_EQ(Cli(Join({"export"}, On(Sender, {"--item", "1", "--file", first}))).Exit, 0);
        EXPECT_EQ(Cli(Join({"import"}, On(Receiver, {"--file", first}))).Exit, 0);
        // Each side sets NAME to its side name plus the ID, for example 'sender1' or 'receiver2'.
        // Both rows therefore change on both sides, and the second export carries two clashing
        // updates.
        for (const char* side : {"sender", "receiver"})
            for (int id : {1, 2})
                Sql(std::string(side) == "sender" ? Sender : Receiver,
                    "update T set NAME = '" + std::string(side) + std::to_string(id) + "' where ID = " + std::to_string(id));
        // Only the second file is returned; the first one has already been imported.
        EXPECT_EQ(Cli(Join({"export"}, On(Sender, {"--item", "1", "--file", second}))).Exit, 0);
        return second;
    }
};

TEST_F(ConflictsCliTest, HeldConflictsAreCountedListedAndDecidedByCommand) {
    // The hold rule is stored in the configuration database for item 1 before the round, so the
    // import neither applies nor skips the clashing changes.
    auto rule = Cli({"conflict-rule", "--config", Config, "--item", "1", "--rule", "hold"});
    EXPECT_EQ(rule.Exit, 0) << rule.Err;
    EXPECT_EQ(rule.Out, "item 1 (every table): hold\n");
    const std::string file = ConflictingRound();

    const auto imported = Cli(Join({"import"}, On(Receiver, {"--file", file})));
    EXPECT_EQ(imported.Exit, 0) << imported.Err;
    EXPECT_NE(imported.Err.find("0 applied, 2 conflicts: 0 sender won, 0 receiver kept, 2 held; 0 failed"),
              std::string::npos)
        << imported.Err;
    EXPECT_NE(imported.Err.find("warning: 2 operation(s) are held by a conflict"), std::string::npos) << imported.Err;

    const auto status = Cli(Join({"status"}, On(Receiver)));
    // Status exits 1 while any conflict is still held. Once both conflicts are decided it exits 0,
    // as the last check shows.
    EXPECT_EQ(status.Exit, 1) << status.Out;
    EXPECT_NE(status.Out.find("conflicts: 2 recorded, 2 held\n  item 1 (from database 1) T: 0 sender won, 0 receiver "
                              "kept, 2 held, 0 applied, 0 dropped\n"),
              std::string::npos)
        << status.Out;
    EXPECT_EQ(Json(Join({"status"}, On(Receiver, {"--format", "json"})), ".conflicts"),
              "{\"held\":2,\"by_table\":[{\"item\":1,\"sender_id\":1,\"table\":\"T\",\"sender_won\":0,"
              "\"receiver_kept\":0,\"held\":2,\"applied\":0,\"dropped\":0}]}\n");
    // The filter reads the held count, then each conflict's id, outcome and rule, and the old, new
    // and receiver values of NAME. The list comes back with id 2 first.
    EXPECT_EQ(Json(Join({"conflicts"}, On(Receiver, {"--format", "json"})),
                   ".held, [.conflicts[] | [.id, .outcome, .rule, (.values[] | select(.field == \"NAME\") | "
                   ".old, .new, .receiver)]]"),
              "2\n[[2,\"HELD\",\"hold\",\"two\",\"sender2\",\"receiver2\"],[1,\"HELD\",\"hold\",\"one\",\"sender1\","
              "\"receiver1\"]]\n");

    auto applied = Cli(Join({"conflicts"}, On(Receiver, {"--apply", "1"})));
    EXPECT_EQ(applied.Exit, 0) << applied.Err;
    // Deciding the same conflict twice fails with exit 1, a runtime refusal and not a usage error,
    // because conflict 1 is no longer held.
    applied = Cli(Join({"conflicts"}, On(Receiver, {"--apply", "1"})));
    EXPECT_EQ(applied.Exit, 1);
    EXPECT_NE(applied.Err.find("Conflict 1 is not held: its outcome is APPLIED."), std::string::npos) << applied.Err;
    // Dropping conflict 2 keeps the receiver's value, so ID 2 stays 'receiver2' while ID 1 takes
    // the sender's 'sender1'.
    EXPECT_EQ(Cli(Join({"conflicts"}, On(Receiver, {"--drop", "2"}))).Exit, 0);
    EXPECT_EQ(Rows(Receiver, "select ID, NAME from T order by ID"), (std::vector<std::string>{"1|sender1", "2|receiver2"}));
    // With no conflict left held, the temporary log at the receiver holds nothing.
    EXPECT_EQ(Rows(Receiver, "select count(*) from DD_TMP_LOG"), std::vector<std::string>{"0"});
    EXPECT_EQ(Cli(Join({"status"}, On(Receiver))).Exit, 0);
}

TEST_F(ConflictsCliTest, OneRunDecidesByTheRuleItIsGiven) {
    const std::string file = ConflictingRound();
    // No rule is stored in this test; --on-conflict receiver decides both clashes for this one run
    // and keeps the receiver's values.
    const auto imported = Cli(Join({"import"}, On(Receiver, {"--file", file, "--on-conflict", "receiver"})));
    EXPECT_EQ(imported.Exit, 0) << imported.Err;
    EXPECT_NE(imported.Err.find("0 applied, 2 conflicts: 0 sender won, 2 receiver kept, 0 held; 0 failed"),
              std::string::npos)
        << imported.Err;
    EXPECT_EQ(Rows(Receiver, "select NAME from T order by ID"), (std::vector<std::string>{"receiver1", "receiver2"}));
    EXPECT_EQ(Json(Join({"conflicts"}, On(Receiver, {"--format", "json"})), "[.conflicts[].outcome]"),
              "[\"RECEIVER_KEPT\",\"RECEIVER_KEPT\"]\n");
}

// Each case either combines options that exclude each other or passes a value outside the accepted
// set. Exit 2 sets these usage errors apart from the runtime failures, which exit 1.
TEST_F(ConflictsCliTest, UsageErrorsExitWithTwo) {
    const std::vector<std::vector<std::string>> cases = {
        {"conflicts", "--db", Receiver, "--apply", "1", "--drop", "2"},
        {"conflicts", "--db", Receiver, "--apply", "x"},
        {"conflicts", "--db", Receiver, "--format", "xml"},
        {"import", "--db", Receiver, "--on-conflict", "both"},
        {"conflict-rule", "--config", Config, "--item", "1", "--rule", "maybe"},
        {"conflict-rule", "--config", Config},
    };
    for (const auto& args : cases) {
        const auto run = Cli(args);
        EXPECT_EQ(run.Exit, 2) << args[0] << " " << args[3] << run.Err;
    }
}

}  // namespace
