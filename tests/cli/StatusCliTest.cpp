// quillon-cli status: health and lag at a sender and a receiver, as text and as JSON.
#include "tests/cli/CliPair.h"

namespace {

using clitest::ShellQuote;

class StatusCliTest : public CliPairTest {
protected:
    // One jq filter applied to the JSON of "status"; each result on its own line.
    std::string Json(const std::string& db, const std::string& filter, std::vector<std::string> more = {}) {
        std::string command = "ISC_USER=SYSDBA ISC_PASSWORD=masterkey " + ShellQuote(QUILLON_CLI) + " status";
        for (const auto& a : Join(On(db, {"--format", "json"}), more)) command += " " + ShellQuote(a);
        return clitest::Shell(command + " 2>/dev/null | jq -c " + ShellQuote(filter));
    }
};

TEST_F(StatusCliTest, HealthyPairShowsLagAtTheSenderAndNothingWaitingAtTheReceiver) {
    Sql(Sender, "insert into T (ID, NAME) values (1, 'one')");
    Sql(Sender, "insert into T (ID, NAME) values (2, 'two')");
    auto status = Cli(Join({"status"}, On(Sender)));
    EXPECT_EQ(status.Exit, 0) << status.Out << status.Err;
    // Before any export, each of the two inserts is counted as an operation not yet exported.
    EXPECT_NE(status.Out.find("item 1 \"A to B\" (database 1 to 2): never exported; 2 operation(s) not yet exported"),
              std::string::npos)
        << status.Out;
    // DD_SEMAPHORE 0 is reported as capture on.
    EXPECT_NE(status.Out.find("capture: on (DD_SEMAPHORE 0)"), std::string::npos) << status.Out;

    const std::string file = (Dir / "t.swp").string();
    ASSERT_EQ(Cli(Join({"export"}, On(Sender, {"--item", "1", "--file", file}))).Exit, 0);
    Sql(Sender, "update T set NAME = 'uno' where ID = 1");
    // After exporting operations 1-2 and making one update, the last export covers 1 to 2 and one
    // operation waits; the change log counts all three operations, exported ones included, with
    // last id 3.
    EXPECT_EQ(Json(Sender, ".healthy, .items[0].last_export.first_id, .items[0].last_export.last_id, "
                           ".items[0].not_exported, .change_log"),
              "true\n1\n2\n1\n{\"operations\":3,\"last_id\":3}\n");
    // The export time is checked only for its form: date and time to the second, with no zone or
    // fraction.
    EXPECT_EQ(Json(Sender, ".items[0].last_export.time | test(\"^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}$\")"),
              "true\n");

    ASSERT_EQ(Cli(Join({"import"}, On(Receiver, {"--file", file}))).Exit, 0);
    status = Cli(Join({"status"}, On(Receiver)));
    EXPECT_EQ(status.Exit, 0) << status.Out;
    // After the import nothing is pending or failed, and since the receiver sends nothing it lists
    // no items.
    EXPECT_NE(status.Out.find("temporary log: 0 pending, 0 failed\n"), std::string::npos) << status.Out;
    EXPECT_NE(status.Out.find("items: none sent from database 2\n"), std::string::npos) << status.Out;
    EXPECT_EQ(Json(Receiver, ".healthy, .database_id, .semaphore, .temporary_log.failed, .items, .problems"),
              "true\n2\n0\n0\n[]\n[]\n");
    // --quiet: nothing to say when all is well.
    status = Cli(Join({"status"}, On(Receiver, {"--quiet"})));
    EXPECT_EQ(status.Exit, 0);
    EXPECT_EQ(status.Out + status.Err, "");
}

TEST_F(StatusCliTest, FailedOperationsAndCaptureOffNeedAnOperator) {
    // Two of the three inserts cannot be applied at the receiver, as the import warning below
    // shows.
    Sql(Sender, "insert into T (ID, NAME) values (1, 'bad')");
    Sql(Sender, "insert into T (ID, NAME) values (2, 'bad')");
    Sql(Sender, "insert into T (ID, NAME) values (3, 'fine')");
    const std::string file = (Dir / "t.swp").string();
    ASSERT_EQ(Cli(Join({"export"}, On(Sender, {"--item", "1", "--file", file}))).Exit, 0);
    const auto imported = Cli(Join({"import"}, On(Receiver, {"--file", file})));
    EXPECT_EQ(imported.Exit, 0) << imported.Err;
    EXPECT_NE(imported.Err.find("warning: 2 operation(s) could not be applied"), std::string::npos) << imported.Err;
    // Setting DD_SEMAPHORE to 1 turns capture off for every connection, which gives a second
    // problem.
    Sql(Receiver, "set generator DD_SEMAPHORE to 1");

    auto status = Cli(Join({"status"}, On(Receiver)));
    // status exits with 1 whenever it lists a problem.
    EXPECT_EQ(status.Exit, 1) << status.Out;
    EXPECT_NE(status.Out.find("capture: OFF for every connection (DD_SEMAPHORE 1)"), std::string::npos) << status.Out;
    // Failed operations are grouped by table, with their count and id range.
    EXPECT_NE(status.Out.find("  failed T: 2 (operations 1-2): "), std::string::npos) << status.Out;
    EXPECT_NE(status.Out.find("problem: DD_SEMAPHORE is 1: capture is off for every connection\n"), std::string::npos);
    EXPECT_NE(status.Out.find("problem: 2 operation(s) could not be applied"), std::string::npos);
    // The per-operation lines appear only with --verbose.
    EXPECT_EQ(status.Out.find("    operation 1 "), std::string::npos) << "only with --verbose";
    status = Cli(Join({"status"}, On(Receiver, {"--verbose"})));
    EXPECT_NE(status.Out.find("    operation 1 (I): T (DD_REPL_DB=1, DD_REPL_KEY=1): "), std::string::npos) << status.Out;
    EXPECT_NE(status.Out.find("    operation 2 (I): T (DD_REPL_DB=1, DD_REPL_KEY=2): "), std::string::npos) << status.Out;
    // --quiet still speaks when something is wrong.
    EXPECT_NE(Cli(Join({"status"}, On(Receiver, {"--quiet"}))).Out.find("problem: "), std::string::npos);

    // The two problems are the semaphore and the failed operations.
    EXPECT_EQ(Json(Receiver, ".healthy, .semaphore, .capture_on, .temporary_log.failed, (.problems | length)"),
              "false\n1\nfalse\n2\n2\n");
    EXPECT_EQ(Json(Receiver, ".temporary_log.failed_groups[] | [.table, .count, .oldest, .newest, (.message | length > 0)]"),
              "[\"T\",2,1,2,true]\n");
    // The list of single failures is left out of the JSON without --verbose; the last check here
    // asks for it with --verbose.
    EXPECT_EQ(Json(Receiver, ".temporary_log | has(\"failures\")"), "false\n");
    // The item received here carries what its sender left waiting or failed.
    EXPECT_EQ(Json(Receiver, ".items[0] | [.sends_from_here, .not_exported, .waiting, .failed, .conflicts, .held]",
                   {"--item", "1"}),
              "[false,null,0,2,0,0]\n");
    EXPECT_NE(Cli(Join({"status"}, On(Receiver, {"--item", "1"}))).Out.find("; here 0 waiting, 2 failed, 0 conflict(s)"),
              std::string::npos);
    // A database that cannot be opened still gives monitoring its object.
    EXPECT_EQ(Json((Dir / "nowhere.gdb").string(), ".healthy, .prepared, (.problems[0] | endswith(\"does not exist\"))"),
              "false\nfalse\ntrue\n");
    EXPECT_EQ(Json(Receiver, ".temporary_log.failures | map([.id, .dd_repl_db])", {"--verbose"}), "[[1,1],[2,1]]\n");
}

TEST_F(StatusCliTest, WhatIsWrongIsSaidInPlainWords) {
    const std::string unprepared = NewDatabase("plain.gdb");
    // This path is never created.
    const std::string emptyFile = (Dir / "empty-config.gdb").string();
    const std::string noTables = NewDatabase("no-tables.gdb");
    // Without DD_LOADED_LOG the receiver looks like a database prepared by an earlier version.
    Sql(Receiver, "drop table DD_LOADED_LOG");  // as a database prepared by an earlier version
    const struct {
        std::vector<std::string> args;
        int exit;
        std::string said;
    } cases[] = {
        {On(unprepared), 1, "problem: database " + unprepared + " is not prepared for replication\n"},
        {On(Receiver), 1, "problem: The work database was prepared by an earlier version of this program"},
        {On(Sender, {"--item", "9"}), 1, "problem: replication item 9 does not exist in configuration database " + Config},
        {{"--db", Sender, "--config", emptyFile}, 1, "problem: configuration database " + emptyFile + " does not exist"},
        {{"--db", Sender, "--config", noTables}, 1,
         "problem: configuration database " + noTables + " holds no replication configuration"},
        {{"--db", (Dir / "nowhere.gdb").string()}, 1, "problem: database " + (Dir / "nowhere.gdb").string() + " does not exist"},
        {On(Sender, {"--format", "xml"}), 2, "error: option --format takes text or json\nTry 'quillon-cli status --help'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const auto status = Cli(Join({"status"}, c.args));
        EXPECT_EQ(status.Exit, c.exit);
        EXPECT_NE((status.Out + status.Err).find(c.said), std::string::npos) << status.Out << status.Err;
        // No raw engine message such as "Table unknown" reaches the output in any case.
        EXPECT_EQ((status.Out + status.Err).find("Table unknown"), std::string::npos);
    }
}

}  // namespace

namespace {

// A sender whose capture no longer follows the configuration, and one partly prepared, are
// not healthy; export warns in the same words.
TEST_F(StatusCliTest, CaptureThatDoesNotFollowTheConfigurationIsNotHealthy) {
    // The new CITY column is added after prepare, so the capture triggers do not cover it.
    Sql(Sender, "alter table T add CITY varchar(20)");
    // Field 90 is added to table 1, which is T, so the configuration now asks for CITY.
    Sql(Config, "insert into DD_FIELDS values (90, 'CITY', 1, null, null)");
    auto status = Cli(Join({"status"}, On(Sender)));
    EXPECT_EQ(status.Exit, 1) << status.Out;
    const std::string words = "capture triggers do not match the configuration: configured columns not captured: T.CITY";
    EXPECT_NE(status.Out.find("problem: " + words), std::string::npos) << status.Out;
    EXPECT_NE(Json(Sender, ".healthy, .problems[0]").find("false\n\"" + words), std::string::npos);
    // Export still runs and exits 0, but it warns in the same words that status uses.
    const auto exported = Cli(Join({"export"}, On(Sender, {"--item", "1", "--file", (Dir / "t.swp").string()})));
    EXPECT_EQ(exported.Exit, 0) << exported.Err;
    EXPECT_NE(exported.Err.find("warning: " + words), std::string::npos) << exported.Err;

    // Refreshed, it is healthy again.
    ASSERT_EQ(Cli(Join({"prepare"}, On(Sender, {"--object-id", "1"}))).Exit, 0);
    EXPECT_EQ(Cli(Join({"status"}, On(Sender))).Exit, 0);

    // A preparation that ended half-way.
    const std::string half = NewDatabase("half.gdb");
    // With only the log id generator present, status reports the database as partly prepared.
    Sql(half, "create generator DD_LOG_ID_GEN");
    status = Cli(Join({"status"}, On(half)));
    EXPECT_EQ(status.Exit, 1);
    EXPECT_NE(status.Out.find("problem: the database is partly prepared"), std::string::npos) << status.Out;
}

}  // namespace
