// quillon-cli prepare / unprepare: options, progress on standard error, exit codes.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/cli/CliRunner.h"
#include "tests/support/TestDatabases.h"

namespace {

struct CliResult {
    int exitCode = -1;
    std::string err;  // standard error
};

// Each test starts with a new configuration database and a work database, so no test sees what
// another prepared or exported.
class PrepareCliTest : public DatabaseTest {
protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        configPath = NewConfigDatabase();
        workPath = NewDatabase("work.gdb");
        // Database 5 sends A.QTY to database 2.
        auto config = testdb::OpenConnection(configPath);
        // Every statement runs through testdb::Exec on the one configuration connection, which
        // closes at the end of SetUp.
        for (const char* sql : {"insert into DD_OBJECTS values (5, 'Main')",
                                "insert into DD_OBJECTS values (2, 'Branch')",
                                "insert into DD_REPL_ITEMS values (1, 'Main to branch', 5, 2)",
                                "insert into DD_PUBLICATIONS values (1, 'Flow')",
                                "insert into DD_SUBSCRIPTIONS values (1, 1, 1)",
                                "insert into DD_TABLES values (1, 'A', 1, null)",
                                "insert into DD_FIELDS values (1, 'QTY', 1, null, null)"})
            testdb::Exec(config, sql);
        auto work = testdb::OpenConnection(workPath);
        // Table A has no DD_ columns yet; prepare adds them, and the first test reads them back as
        // DD_REPL_DB and DD_REPL_KEY.
        testdb::Exec(work, "create table A (ID integer, QTY integer)");
        // This row exists before prepare runs, so the tests can see what prepare writes into old
        // rows: master id 1 by default, or the object id with --master-id 0.
        testdb::Exec(work, "insert into A values (1, 1)");
        // The connections close here: the embedded engine opens a file for one process.
    }

    // Runs quillon-cli with the login taken from the environment, as Firebird's tools do.
    CliResult Run(const std::string& args) {
        // The redirect truncates this file on each run, so err holds only the latest run's
        // standard error; standard output is thrown away.
        const std::string errFile = (Dir / "stderr.txt").string();
        // The login is passed as environment assignments on the command line, so only the child
        // process gets ISC_USER and ISC_PASSWORD.
        const std::string command = std::string("ISC_USER=") + testdb::kUser + " ISC_PASSWORD=" +
                                    testdb::kPassword + " '" + QUILLON_CLI + "' " + args + " 2>'" +
                                    errFile + "' >/dev/null";
        // std::system returns a wait status, not the exit code; WIFEXITED and WEXITSTATUS turn it
        // into the code the tests compare (0 success, 1 failure, 2 usage error), and -1 stays if
        // the child did not exit normally.
        const int status = std::system(command.c_str());
        CliResult result;
        result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        // Timestamps are removed so the tests can compare exact lines such as "Prepare
        // successful".
        result.err = clitest::WithoutTimestamps(clitest::ReadAll(errFile));
        return result;
    }

    // Each path is put in single quotes so the shell passes it as one word.
    std::string DbOptions() const { return "--db '" + workPath + "' --config '" + configPath + "'"; }

    // Last line of a text that ends with a line feed.
    static std::string LastLine(const std::string& text) {
        // Trailing line feeds are skipped first; a text that is empty or holds only line feeds
        // gives "".
        const auto end = text.find_last_not_of('\n');
        if (end == std::string::npos) return "";
        // Worked example: "a\nb\n\n" gives end 2 (the 'b') and start 1, so substr(2, 1) is "b";
        // "ok\n" has no earlier line feed, so start becomes 0 and the result is "ok".
        const auto start = text.rfind('\n', end);
        return text.substr(start == std::string::npos ? 0 : start + 1, end - (start == std::string::npos ? 0 : start + 1) + 1);
    }

    std::string configPath;
    std::string workPath;
};

TEST_F(PrepareCliTest, PrepareAndUnprepareAWorkDatabase) {
    // Object id 5 matches the 'Main' row in DD_OBJECTS, which is the item's sender.
    auto result = Run("prepare " + DbOptions() + " --object-id 5");
    ASSERT_EQ(result.exitCode, 0) << result.err;
    // rfind(..., 0) == 0 holds only when standard error begins with this line.
    EXPECT_EQ(result.err.rfind("Creating DD_LOG_ID generator\n", 0), 0u) << result.err;
    EXPECT_NE(result.err.find("Create AFTER INSERT trigger for table A\n"), std::string::npos);
    EXPECT_EQ(LastLine(result.err), "Prepare successful");
    {
        auto work = testdb::OpenConnection(workPath);
        // This insert runs after prepare, so the capture trigger marks it; row 1 predates prepare,
        // which is why DD_LOG_VALUES holds a single QTY value, the only field configured.
        testdb::Exec(work, "insert into A (ID, QTY) values (2, 2)");
        // Existing rows carry the default master id 1, new rows the object id.
        EXPECT_EQ(testdb::Rows(work, "select ID, DD_REPL_DB, DD_REPL_KEY from A order by ID"),
                  (std::vector<std::string>{"1|1|1", "2|5|2"}));
        EXPECT_EQ(testdb::IntValue(work, "select count(*) from DD_LOG_VALUES where FIELD_NAME = 'QTY'"), 1);
    }

    // Prepared again, it refreshes its capture in place.
    result = Run("prepare " + DbOptions() + " --object-id 5 --master-id 0");
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.err.find("Capture triggers already match the configuration\n"), std::string::npos) << result.err;

    // The insert above has not been exported: unprepare refuses and changes nothing.
    std::vector<std::string> catalogue;
    {
        auto work = testdb::OpenConnection(workPath);
        catalogue = testdb::Catalogue(work);
    }
    result = Run("unprepare " + DbOptions());
    // Exit code 1 marks an operation that was refused, as opposed to 2 for a usage error.
    EXPECT_EQ(result.exitCode, 1);
    // The one unexported operation is the insert of row 2, made after the first prepare.
    EXPECT_NE(result.err.find("error: the database holds operations that have not travelled (item 1: 1 operation(s) "
                              "not exported yet); unpreparing would throw them away"),
              std::string::npos)
        << result.err;
    {
        auto work = testdb::OpenConnection(workPath);
        // An unchanged catalogue shows that the refusal altered no schema.
        EXPECT_EQ(testdb::Catalogue(work), catalogue);
    }

    // --force gets past the check for unexported operations; no --config is given, and unprepare
    // still succeeds with the work database alone.
    result = Run("unprepare --db '" + workPath + "' --force");
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(LastLine(result.err), "Unprepare successful");
    auto work = testdb::OpenConnection(workPath);
    // After unprepare no column whose name starts with DD_ is left in any table.
    EXPECT_EQ(testdb::IntValue(work, "select count(*) from rdb$relation_fields where rdb$field_name starting with 'DD_'"), 0);
}

TEST_F(PrepareCliTest, MasterIdZeroGivesExistingRowsTheObjectId) {
    // With --master-id 0 the row that existed before prepare takes DD_REPL_DB 5, the object id,
    // instead of 1.
    ASSERT_EQ(Run("prepare " + DbOptions() + " --object-id 5 --master-id 0").exitCode, 0);
    auto work = testdb::OpenConnection(workPath);
    EXPECT_EQ(testdb::Value(work, "select DD_REPL_DB from A"), "5");
}

TEST_F(PrepareCliTest, InformationTextsArePrintedAsWarnings) {
    {
        auto work = testdb::OpenConnection(workPath);
        testdb::Exec(work, "create table BAD (X integer)");
        testdb::Exec(work, "insert into BAD values (-1)");
        // The constraint is added after the -1 row already exists, so when prepare fills that
        // row's addon fields the update breaks the check.
        testdb::Exec(work, "alter table BAD add constraint BAD_X check (X > 0)");
    }
    const auto result = Run("prepare " + DbOptions() + " --object-id 5");
    EXPECT_EQ(result.exitCode, 0) << result.err;
    // The warning has to come right after the progress line for BAD, and the exit code stays 0: a
    // row that cannot be changed is reported but does not stop the run.
    EXPECT_NE(result.err.find("Initializing addon fields for table BAD\n"
                              "warning: Table BAD: 1 existing row(s) could not be changed"),
              std::string::npos)
        << result.err;
    // The warning carries the engine's own reason, which names the constraint.
    EXPECT_NE(result.err.find("(Operation violates CHECK constraint BAD_X"), std::string::npos) << result.err;
}

TEST_F(PrepareCliTest, FailedUnprepareExitsWithOneAndTellsWhy) {
    ASSERT_EQ(Run("prepare " + DbOptions() + " --object-id 5").exitCode, 0);
    {
        auto work = testdb::OpenConnection(workPath);
        // The view depends on DD_REPL_DB, so unprepare cannot drop that column.
        testdb::Exec(work, "create view V_A (DB) as select DD_REPL_DB from A");
    }
    const auto result = Run("unprepare --db '" + workPath + "'");
    EXPECT_EQ(result.exitCode, 1);
    // "Unprepare failed" is followed on the next line by the error, and the error names the column
    // in the way.
    EXPECT_NE(result.err.find("Unprepare failed\nerror: "), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("DD_REPL_DB"), std::string::npos) << result.err;
}

TEST_F(PrepareCliTest, UsageErrorsExitWithTwoAndTouchNothing) {
    // One usage error each: no --object-id, an id that is not a number, --master-id with no value,
    // no --db, a stray argument, and an unknown option.
    for (const std::string& args : {"prepare " + DbOptions(),
                                   "prepare " + DbOptions() + " --object-id five",
                                   "prepare " + DbOptions() + " --object-id 5 --master-id",
                                   "prepare --config '" + configPath + "' --object-id 5",
                                   "prepare " + DbOptions() + " --object-id 5 extra",
                                   "unprepare --db '" + workPath + "' --bogus"}) {
        SCOPED_TRACE(args);
        const auto result = Run(args);
        EXPECT_EQ(result.exitCode, 2) << result.err;
        // Each usage error ends with a hint that starts "Try 'quillon-cli ".
        EXPECT_NE(result.err.find("Try 'quillon-cli "), std::string::npos) << result.err;
    }
    auto work = testdb::OpenConnection(workPath);
    // No DD_ generator exists after all six runs, so none of them began to prepare the database.
    EXPECT_EQ(testdb::IntValue(work, "select count(*) from rdb$generators where rdb$generator_name starting with 'DD_'"), 0);
}

}  // namespace
