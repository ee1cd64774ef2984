// quillon-cli as a scheduler runs it: exit codes, help and a whole replication.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "tests/support/ProgramRun.h"
#include "tests/support/TestDatabases.h"

namespace {

using Result = testdb::ProgramRun;

// Runs the built quillon-cli with args. These tests read only Exit and Out from the result.
Result RunCli(const std::vector<std::string>& args) { return testdb::RunProgram("", QUILLON_CLI, args); }

}  // namespace

// The tests take the scratch folder Dir and the NewDatabase and NewConfigDatabase helpers from
// DatabaseTest.
class CliTest : public DatabaseTest {};

// The overall help must name all six commands, and each command must answer its own --help with
// exit 0. Then every malformed command line must exit 2.
TEST_F(CliTest, HelpDocumentsEveryCommandAndUsageErrorsExitWith2) {
    const Result help = RunCli({"--help"});
    EXPECT_EQ(help.Exit, 0);
    // One check per command: it is named in the overall help, and its own help starts with its
    // full invocation.
    for (const char* command : {"create-config", "prepare", "unprepare", "export", "import", "status"}) {
        EXPECT_NE(help.Out.find(command), std::string::npos) << command;
        const Result one = RunCli({command, "--help"});
        EXPECT_EQ(one.Exit, 0) << command;
        EXPECT_NE(one.Out.find(std::string("quillon-cli ") + command), std::string::npos) << one.Out;
    }
    // Each case fails parsing alone: no arguments, an unknown command, a missing --item, a
    // non-number, a negative --start, an option without its value, an unknown option,
    // create-config without a path, or a stray word.
    const struct {
        std::vector<std::string> args;
    } usage[] = {
        {{}},
        {{"no-such-command"}},
        {{"export", "--db", "x.gdb"}},                           // no --item
        {{"export", "--db", "x.gdb", "--item", "one"}},          // not a number
        {{"export", "--db", "x.gdb", "--item", "1", "--start", "-3"}},
        {{"import", "--db"}},                                    // option without its value
        {{"status", "--db", "x.gdb", "--bogus"}},
        {{"create-config"}},
        {{"export", "stray", "--db", "x.gdb", "--item", "1"}},
    };
    for (const auto& u : usage) {
        const Result r = RunCli(u.args);
        // The failing args are printed so that a failure names its case.
        EXPECT_EQ(r.Exit, 2) << testing::PrintToString(u.args);
        // One error line and where to find the help, not the whole help.
        EXPECT_NE(r.Out.find("error: "), std::string::npos) << r.Out;
        EXPECT_NE(r.Out.find("Try 'quillon-cli "), std::string::npos) << r.Out;
        // The output must not contain Options:, so a usage error prints no option list.
        EXPECT_EQ(r.Out.find("Options:"), std::string::npos) << r.Out;
    }
}

TEST_F(CliTest, VersionAndHelpOfOneCommand) {
    const Result version = RunCli({"--version"});
    EXPECT_EQ(version.Exit, 0);
    // An exact match, so the trailing newline and any extra output count.
    EXPECT_EQ(version.Out, "quillon-cli 2.0.5.11\n");
    const Result help = RunCli({"help", "import"});
    EXPECT_EQ(help.Exit, 0);
    // help import and import --help must give the same text.
    EXPECT_EQ(help.Out, RunCli({"import", "--help"}).Out);
    EXPECT_NE(help.Out.find("--inbox DIR"), std::string::npos) << help.Out;
    // An unknown help topic is a usage error (2), not a failure (1).
    const Result unknown = RunCli({"help", "no-such-command"});
    EXPECT_EQ(unknown.Exit, 2);
    EXPECT_NE(unknown.Out.find("Try 'quillon-cli --help'"), std::string::npos) << unknown.Out;
    // The overview says what the embedded engine does with a login and a shared file.
    EXPECT_NE(RunCli({"--help"}).Out.find("does not check passwords"), std::string::npos);
}

// Runtime failures exit 1, unlike usage errors: creating a configuration over an existing file,
// and opening a database that does not exist.
TEST_F(CliTest, FailuresExitWith1) {
    const std::string config = (Dir / "config.gdb").string();
    // This first create must succeed, so that the second one finds the file already there.
    EXPECT_EQ(RunCli({"create-config", config}).Exit, 0);
    const Result again = RunCli({"create-config", config});
    EXPECT_EQ(again.Exit, 1);
    EXPECT_NE(again.Out.find("already exists"), std::string::npos);
    const Result missing = RunCli({"status", "--db", (Dir / "missing.gdb").string()});
    EXPECT_EQ(missing.Exit, 1);
    // The message must name the missing file.
    EXPECT_NE(missing.Out.find("missing.gdb"), std::string::npos) << missing.Out;
}

// A whole replication. The configuration holds item 1, and a.gdb and b.gdb are prepared as objects
// 1 and 2. Two rows inserted in a.gdb travel through t.swp into b.gdb. Then come status, a missing
// file, a repeated import and a folder given as the file.
TEST_F(CliTest, ReplicatesThroughAFile) {
    auto config = testdb::OpenConnection(NewConfigDatabase());
    testdb::ConfigureItemSendingT(config);
    const std::string configPath = config.db->DatabaseName();
    // The path is read before the close, and the file is closed before any CLI run opens it.
    config.db->Close();
    std::string paths[2];
    for (int i = 0; i < 2; ++i) {
        paths[i] = NewDatabase(i == 0 ? "a.gdb" : "b.gdb");
        auto c = testdb::OpenConnection(paths[i]);
        testdb::Exec(c, "create table T (ID integer not null primary key, NAME varchar(20))");
        c.db->Close();
        // Object ids 1 and 2 match the item's sender database 1 and receiver database 2. Here the
        // login goes on the command line, not in the environment.
        const Result prepared = RunCli({"prepare", "--db", paths[i], "--config", configPath, "--object-id",
                                     std::to_string(i + 1), "--user", testdb::kUser, "--password", testdb::kPassword});
        ASSERT_EQ(prepared.Exit, 0) << prepared.Out;
    }
    {
        auto a = testdb::OpenConnection(paths[0]);
        testdb::Exec(a, "insert into T (ID, NAME) values (1, 'one')");
        testdb::Exec(a, "insert into T (ID, NAME) values (2, 'two')");
    }
    const std::string file = (Dir / "t.swp").string();
    // Item 1 is exported from a.gdb, the sender, to a file in the scratch folder.
    const Result exported = RunCli({"export", "--db", paths[0], "--config", configPath, "--item", "1", "--file", file});
    ASSERT_EQ(exported.Exit, 0) << exported.Out;
    EXPECT_NE(exported.Out.find("Create successful"), std::string::npos);
    const Result imported = RunCli({"import", "--db", paths[1], "--config", configPath, "--file", file});
    ASSERT_EQ(imported.Exit, 0) << imported.Out;
    EXPECT_NE(imported.Out.find("Load operation \xE2\x84\x96"), std::string::npos);  // the numero sign in UTF-8
    EXPECT_NE(imported.Out.find("Replication successful"), std::string::npos);
    auto b = testdb::OpenConnection(paths[1]);
    // Both rows arrived in order of ID, each row's columns joined by '|'.
    EXPECT_EQ(testdb::Rows(b, "select ID, NAME from T order by ID"), (std::vector<std::string>{"1|one", "2|two"}));
    b.db->Close();

    const Result status = RunCli({"status", "--db", paths[1], "--config", configPath, "--item", "1"});
    EXPECT_EQ(status.Exit, 0) << status.Out;
    // Both operations were applied, so the receiver's temporary log holds nothing pending or
    // failed.
    EXPECT_NE(status.Out.find("temporary log: 0 pending, 0 failed"), std::string::npos) << status.Out;
    EXPECT_NE(status.Out.find("item 1 \"A to B\" (database 1 to 2): last export "), std::string::npos) << status.Out;
    // Operations 1-2 are the two inserts, and status reports that they came from database 1.
    EXPECT_NE(status.Out.find(", operations 1-2; sent from database 1, not from here"), std::string::npos) << status.Out;

    // An import from a file that does not exist exits 1, and the message names the preparation
    // step.
    const Result noFile = RunCli({"import", "--db", paths[1], "--config", configPath, "--file", file + ".missing"});
    EXPECT_EQ(noFile.Exit, 1);
    EXPECT_NE(noFile.Out.find("Prepare for replication failed"), std::string::npos);

    // The same file again applies nothing twice and says so; a folder is no file to import.
    const Result again = RunCli({"import", "--db", paths[1], "--config", configPath, "--file", file});
    EXPECT_EQ(again.Exit, 0) << again.Out;
    // The two operations are recognised as loaded before and skipped, yet the run still exits 0.
    EXPECT_NE(again.Out.find("Skipped 2 operation(s) loaded before"), std::string::npos) << again.Out;
    // The scratch folder itself is passed as the file.
    const Result folder = RunCli({"import", "--db", paths[1], "--config", configPath, "--file", Dir.string()});
    EXPECT_EQ(folder.Exit, 1);
    EXPECT_NE(folder.Out.find("it is a folder, not a regular file"), std::string::npos) << folder.Out;
}
