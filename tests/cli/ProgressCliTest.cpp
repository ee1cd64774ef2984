// quillon-cli's output for a scheduler: quiet, default and verbose progress, timestamps,
// the login options, and a database that another program holds open.
#include <sstream>

#include "tests/cli/CliPair.h"

namespace {

class ProgressCliTest : public CliPairTest {
protected:
    // Inserts rows 1..count into T on the sender; the tests below count five operations for five
    // inserts.
    void MakeChanges(int count) {
        auto c = testdb::OpenConnection(Sender);
        for (int i = 1; i <= count; ++i)
            testdb::Exec(c, "insert into T (ID, NAME) values (" + std::to_string(i) + ", 'n" + std::to_string(i) + "')");
        // The connection is closed here, before the CLI runs, because the embedded engine opens a
        // file for one process.
        c.db->Close();
    }

    // Counts the lines that contain part, adding the bool as 0 or 1; for example "a x\nb\nx\n"
    // with "x" gives 2.
    static int CountLines(const std::string& text, const std::string& part) {
        std::istringstream in(text);
        std::string line;
        int n = 0;
        while (std::getline(in, line)) n += line.find(part) != std::string::npos;
        return n;
    }
};

TEST_F(ProgressCliTest, QuietDefaultAndVerboseProgress) {
    MakeChanges(5);
    const std::string file = (Dir / "t.swp").string();

    const auto quiet = Cli(Join({"export"}, On(Sender, {"--item", "1", "--file", file, "--quiet"})));
    EXPECT_EQ(quiet.Exit, 0);
    // With --quiet a successful run writes nothing at all, to standard output or to raw standard
    // error.
    EXPECT_EQ(quiet.Out + quiet.RawErr, "");
    const auto quietImport = Cli(Join({"import"}, On(Receiver, {"--file", file, "--quiet"})));
    EXPECT_EQ(quietImport.Exit, 0);
    EXPECT_EQ(quietImport.Out + quietImport.RawErr, "");
    // All five rows arrived, even though the quiet import printed nothing.
    EXPECT_EQ(Rows(Receiver, "select count(*) from T"), std::vector<std::string>{"5"});

    // Default, not on a terminal: one stamped line per step; the per-operation counter
    // becomes one line with its last count.
    const auto normal = Cli(Join({"export"}, On(Sender, {"--item", "1", "--start", "1", "--file", file})));
    EXPECT_EQ(normal.Exit, 0);
    // Err, with timestamps removed, is compared whole; RawErr is then checked for a stamp on every
    // line.
    EXPECT_EQ(normal.Err,
              "Create Log-transport: operation 5 of 5\nUpdate history list\nCreate successful\nLog-transport file: " +
                  file + "\n");
    std::istringstream lines(normal.RawErr);
    for (std::string line; std::getline(lines, line);) EXPECT_TRUE(clitest::HasTimestamp(line)) << line;

    // The load's counter shows the operation's id, and how far it is of the file's total.
    const auto load = Cli(Join({"import"}, On(Receiver, {"--file", file})));
    EXPECT_EQ(load.Exit, 0);
    // "(5 of 5)" is the operation's place among the five operations in the file.
    EXPECT_NE(load.Err.find("Load operation \xE2\x84\x96" "5 (5 of 5)\n"), std::string::npos) << load.Err;

    const auto verbose = Cli(Join({"export"}, On(Sender, {"--item", "1", "--start", "1", "--file", file, "--verbose"})));
    EXPECT_EQ(verbose.Exit, 0);
    // --verbose prints one counter line for each operation, five here, where the default prints
    // only the last count.
    EXPECT_EQ(CountLines(verbose.Err, "Create Log-transport: operation "), 5) << verbose.Err;

    // On a terminal the counter rewrites one line, shown a few times a second and at its
    // last count, and no line carries a timestamp.
    std::string command = "ISC_USER=SYSDBA ISC_PASSWORD=masterkey " + clitest::ShellQuote(QUILLON_CLI) + " export";
    for (const auto& a : On(Sender, {"--item", "1", "--start", "1", "--file", file})) command += " " + clitest::ShellQuote(a);
    // script runs the command on a pseudo-terminal so the CLI sees a terminal; the captured text
    // has \r\n line ends and the \r\033[K sequences that rewrite the line.
    const std::string terminal = clitest::Shell("script -qec " + clitest::ShellQuote(command) + " /dev/null");
    // The first count is printed and then erased by the next rewrite.
    EXPECT_NE(terminal.find("\r\033[KCreate Log-transport: operation 1 of 5\r\033[K"), std::string::npos) << terminal;
    // The last count is followed by a real line end, and the step lines come after it.
    EXPECT_NE(terminal.find("\r\033[KCreate Log-transport: operation 5 of 5\r\nUpdate history list\r\nCreate successful\r\n"),
              std::string::npos)
        << terminal;

    // Failures and warnings come through --quiet.
    const auto failed = Cli(Join({"import"}, On(Receiver, {"--file", file + ".missing", "--quiet"})));
    EXPECT_EQ(failed.Exit, 1);
    EXPECT_EQ(CountLines(failed.Err, "Prepare for replication failed"), 1) << failed.Err;
    EXPECT_EQ(CountLines(failed.Err, "error: "), 1) << failed.Err;

    // --quiet and --verbose together are a usage error, exit code 2.
    EXPECT_EQ(Cli(Join({"export"}, On(Sender, {"--item", "1", "--quiet", "--verbose"}))).Exit, 2);
}

TEST_F(ProgressCliTest, PasswordFileAndConfigLogin) {
    const auto passwordFile = Dir / "password";
    // The password file's second line would spoil the login if it were read, so exit 0 below shows
    // that only the first line is used.
    std::ofstream(passwordFile) << testdb::kPassword << "\nsecond line is not read\n";
    auto run = clitest::RunCli({"status", "--db", Sender, "--config", Config, "--user", testdb::kUser, "--password-file",
                                passwordFile.string(), "--config-user", testdb::kUser, "--config-password",
                                testdb::kPassword},
                               Dir);
    EXPECT_EQ(run.Exit, 0) << run.Err;

    const std::string missing = (Dir / "no-such-password").string();
    // An unreadable password file ends the run with exit code 1 and the system's error text,
    // before any export history row is written.
    run = clitest::RunCli({"export", "--db", Sender, "--config", Config, "--item", "1", "--password-file", missing}, Dir);
    EXPECT_EQ(run.Exit, 1);
    EXPECT_NE(run.Err.find("error: cannot read password file " + missing + ": No such file or directory"),
              std::string::npos)
        << run.Err;
    EXPECT_EQ(Rows(Config, "select count(*) from DD_REPL_HISTORY"), std::vector<std::string>{"0"}) << "nothing changed";
    // A folder given as the password file gets its own message.
    run = clitest::RunCli({"status", "--db", Sender, "--password-file", Dir.string()}, Dir);
    EXPECT_EQ(run.Exit, 1);
    EXPECT_NE(run.Err.find("it is a folder"), std::string::npos) << run.Err;
    // --password and --password-file together are a usage error, exit code 2.
    run = clitest::RunCli({"status", "--db", Sender, "--password", "x", "--password-file", passwordFile.string()}, Dir);
    EXPECT_EQ(run.Exit, 2);
}

TEST_F(ProgressCliTest, ADatabaseAnotherProgramHoldsOpenIsNamed) {
    // holder keeps the sender open in this process, so the CLI's embedded engine cannot open the
    // file; the message suggests a server name instead.
    auto holder = testdb::OpenConnection(Sender);
    const auto run = Cli(Join({"export"}, On(Sender, {"--item", "1"})));
    EXPECT_EQ(run.Exit, 1);
    EXPECT_NE(run.Err.find("error: another program has " + Sender + " open; use a server name such as localhost:" +
                           Sender + " for shared access"),
              std::string::npos)
        << run.Err;
    // The connection is closed only after the CLI run has been checked.
    holder.db->Close();
}

}  // namespace
