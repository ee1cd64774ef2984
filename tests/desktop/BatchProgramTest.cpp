// The quillon program in batch mode, as a scheduler starts it on a machine without a
// display: exit status, standard error, and what the databases hold afterwards.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "engine/Replicator.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/BoundReplicator.h"
#include "tests/support/TestDatabases.h"
#include "ui/CommandLine.h"

using testdb::Exec;
using testdb::IntValue;
using testdb::Rows;
using Strings = std::vector<std::string>;

using testdb::ProgramRun;

// Item 1 sends table T (ID, NAME) from database A (object 1) to database B (object 2).
class BatchProgramTest : public DatabaseTest {
protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        // The program runs from the test's folder, so its settings file is the test's own.
        std::filesystem::create_directories(Dir / "prog");
        Program = (Dir / "prog" / "quillon").string();
        std::filesystem::copy_file(QUILLON_DESKTOP, Program);
        Config = NewConfigDatabase();
        auto config = testdb::OpenConnection(Config);
        testdb::ConfigureItemSendingT(config);
        for (int i = 0; i < 2; ++i) {
            Work[i] = NewDatabase(i == 0 ? "a.gdb" : "b.gdb");
            auto work = testdb::OpenConnection(Work[i]);
            Exec(work, "create table T (ID integer not null primary key, NAME varchar(20))");
            TReplicator replicator;
            testdb::Bind(replicator, work, config);
            replicator.PrepareDatabase(i + 1, 1);
            if (i == 0)
                for (int id = 1; id <= 6; ++id)
                    Exec(work, "insert into T (ID, NAME) values (" + std::to_string(id) + ", 'row " +
                                   std::to_string(id) + "')");
            work.db->Close();
        }
        config.db->Close();
        File = (Dir / "t.swp").string();
    }

    void WriteSettings(const std::string& text) {
        std::ofstream((Dir / "prog" / "quillon.ini").string()) << text;
    }
    // What the program remembers goes to the user's settings, in the test's folder.
    std::string SettingsText() {
        std::ifstream in((Dir / "config" / "Quillon" / "quillon.ini").string());
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // Standard error only: the program writes nothing else.
    ProgramRun Quillon(const Strings& args) {
        return testdb::RunProgram("XDG_CONFIG_HOME=" + testdb::ShellQuote((Dir / "config").string()) +
                                      " QT_QPA_PLATFORM=offscreen timeout 120",
                                  Program, args, "2>&1 >/dev/null");
    }
    Strings Login(int side) {
        return {"/us" + std::string(testdb::kUser), "/pw" + std::string(testdb::kPassword), "/id1",
                "/db" + Work[side], "/fr" + File};
    }
    // Later arguments override earlier ones.
    Strings With(Strings args, const Strings& more) {
        args.insert(args.end(), more.begin(), more.end());
        return args;
    }
    Strings History() {
        auto c = testdb::OpenConnection(Config);
        auto rows = Rows(c, "select BEG_LOG_ID, END_LOG_ID, REPL_ITEM_ID from DD_REPL_HISTORY order by ID");
        c.db->Close();
        return rows;
    }

    std::string Program, Config, Work[2], File;
};

TEST_F(BatchProgramTest, ExportThenImportCarryTheRows) {
    WriteSettings("[System]\r\nConfigDbName=" + Config + "\r\nMasterId=1\r\n");
    const ProgramRun exported = Quillon(With(Login(0), {"/ex"}));
    ASSERT_EQ(exported.Exit, 0) << exported.Out;
    EXPECT_NE(exported.Out.find("Create successful"), std::string::npos) << exported.Out;
    EXPECT_EQ(History(), Strings{"1|6|1"});
    EXPECT_NE(SettingsText().find("DatabaseName=" + Work[0]), std::string::npos) << SettingsText();

    const ProgramRun imported = Quillon(With(Login(1), {"/im"}));
    ASSERT_EQ(imported.Exit, 0) << imported.Out;
    EXPECT_NE(imported.Out.find("Load operation \xE2\x84\x96"), std::string::npos) << imported.Out;
    EXPECT_NE(imported.Out.find("Replication successful"), std::string::npos) << imported.Out;
    // Printed as quillon-cli prints into a log: a stamped line per step, the count of the
    // six operations as one line.
    std::istringstream lines(imported.Out);
    int loadLines = 0;
    for (std::string line; std::getline(lines, line);) {
        EXPECT_TRUE(std::regex_search(line, std::regex(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d )"))) << line;
        if (line.find("Load operation") != std::string::npos) ++loadLines;
    }
    EXPECT_EQ(loadLines, 1) << imported.Out;
    auto b = testdb::OpenConnection(Work[1]);
    EXPECT_EQ(Rows(b, "select ID, NAME from T order by ID"),
              (Strings{"1|row 1", "2|row 2", "3|row 3", "4|row 4", "5|row 5", "6|row 6"}));
    EXPECT_EQ(IntValue(b, "select count(*) from DD_TMP_LOG"), 0);
    b.db->Close();

    // From operation 5 on: the export carries operations 5 and 6 only.
    const ProgramRun again = Quillon(With(Login(0), {"/ex", "/so5"}));
    ASSERT_EQ(again.Exit, 0) << again.Out;
    EXPECT_EQ(History(), (Strings{"1|6|1", "5|6|1"}));
}

TEST_F(BatchProgramTest, ConfigurationDatabaseFromTheCommandLine) {
    // The settings name a configuration database that is not there; /cb names the real one.
    WriteSettings("[System]\nConfigDbName=" + (Dir / "missing.gdb").string() + "\n");
    const ProgramRun without = Quillon(With(Login(0), {"/ex"}));
    EXPECT_EQ(without.Exit, 1);
    EXPECT_NE(without.Out.find("connect to configuration database"), std::string::npos) << without.Out;
    EXPECT_EQ(History(), Strings{});
    const ProgramRun with = Quillon(With(Login(0), {"/ex", "/cb" + Config}));
    ASSERT_EQ(with.Exit, 0) << with.Out;
    EXPECT_EQ(History(), Strings{"1|6|1"});
}

TEST_F(BatchProgramTest, FailuresEndTheProgramWithTheirStatus) {
    WriteSettings("[System]\nConfigDbName=" + Config + "\n");
    const ProgramRun rejected = Quillon({"/ex", "/us", "SYSDBA", "/pwmasterkey", "/id1", "/db" + Work[0]});
    EXPECT_EQ(rejected.Exit, 2);
    EXPECT_NE(rejected.Out.find(std::string(quillon::kUsageText) + "\n"), std::string::npos)
        << "the whole usage text, its \"\\n\\r\" kept: " << rejected.Out;
    EXPECT_EQ(SettingsText().find("DatabaseName"), std::string::npos) << "nothing connected";

    const ProgramRun noDatabase = Quillon(With(Login(0), {"/ex", "/db" + (Dir / "missing.gdb").string()}));
    EXPECT_EQ(noDatabase.Exit, 1);
    EXPECT_NE(noDatabase.Out.find("connect to sample database"), std::string::npos) << noDatabase.Out;

    // An import of a file that is not there fails before anything is replicated.
    const ProgramRun noFile = Quillon(With(Login(1), {"/im", "/fr" + (Dir / "none.swp").string()}));
    EXPECT_EQ(noFile.Exit, 1);
    EXPECT_NE(noFile.Out.find("Prepare for replication failed"), std::string::npos) << noFile.Out;
    EXPECT_NE(noFile.Out.find("error: "), std::string::npos) << "the cause follows" << noFile.Out;
    EXPECT_EQ(noFile.Out.find("Replication successful"), std::string::npos) << noFile.Out;

    // An export of an item the configuration does not hold.
    const ProgramRun noItem = Quillon({"/ex", "/usSYSDBA", "/pwmasterkey", "/id42", "/db" + Work[0], "/fr" + File});
    EXPECT_EQ(noItem.Exit, 1) << noItem.Out;
    EXPECT_NE(noItem.Out.find("Create failed"), std::string::npos) << noItem.Out;

    // An export to a database's name, a slip of /fr, leaves the database as it is.
    const ProgramRun overDatabase = Quillon(With(Login(0), {"/ex", "/fr" + Work[1]}));
    EXPECT_EQ(overDatabase.Exit, 1) << overDatabase.Out;
    EXPECT_NE(overDatabase.Out.find("error: The export does not replace \"" + Work[1] +
                                    "\": it is a Firebird database, not a log-transport file"),
              std::string::npos)
        << overDatabase.Out;
    EXPECT_EQ(History(), Strings{});
    auto b = testdb::OpenConnection(Work[1]);
    EXPECT_EQ(IntValue(b, "select count(*) from T"), 0);
    b.db->Close();
}
