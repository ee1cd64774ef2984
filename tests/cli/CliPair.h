#pragma once
// A sender and a receiver prepared by quillon-cli, and one replication item between them:
// item 1 sends T (ID, NAME) from database 1 (a.gdb) to database 2 (b.gdb). The receiver's
// T refuses the name 'bad', so that an operation can fail to apply there.
#include <gtest/gtest.h>

#include "tests/cli/CliRunner.h"
#include "tests/support/TestDatabases.h"

class CliPairTest : public DatabaseTest {
protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        Config = NewConfigDatabase();
        {
            auto config = testdb::OpenConnection(Config);
            testdb::ConfigureItemSendingT(config);
        }
        Sender = NewDatabase("a.gdb");
        Receiver = NewDatabase("b.gdb");
        Sql(Sender, "create table T (ID integer not null primary key, NAME varchar(20))");
        Sql(Receiver, "create table T (ID integer not null primary key, NAME varchar(20) check (NAME <> 'bad'))");
        int objectId = 1;
        for (const auto& db : {Sender, Receiver}) {
            const auto prepared = Cli({"prepare", "--db", db, "--config", Config, "--object-id",
                                       std::to_string(objectId++)});
            ASSERT_EQ(prepared.Exit, 0) << prepared.Err;
        }
    }

    // Runs one statement on a database and disconnects (the embedded engine lets one process
    // at a time have a file open).
    static void Sql(const std::string& db, const std::string& sql) {
        auto c = testdb::OpenConnection(db);
        testdb::Exec(c, sql);
        c.db->Close();
    }

    static std::vector<std::string> Rows(const std::string& db, const std::string& sql) {
        auto c = testdb::OpenConnection(db);
        auto rows = testdb::Rows(c, sql);
        c.db->Close();
        return rows;
    }

    // quillon-cli with the login in ISC_USER / ISC_PASSWORD, as Firebird's tools take it. An
    // inbox takes the files a test has just put there (QUILLON_INBOX_SETTLE=0) unless env
    // says otherwise.
    clitest::CliRun Cli(const std::vector<std::string>& args, const std::string& env = "QUILLON_INBOX_SETTLE=0",
                        int timeoutSeconds = 300) {
        return clitest::RunCli(args, Dir,
                               std::string("ISC_USER=") + testdb::kUser + " ISC_PASSWORD=" + testdb::kPassword + " " + env,
                               timeoutSeconds);
    }

    // --db DB --config CONFIG followed by more.
    std::vector<std::string> On(const std::string& db, std::vector<std::string> more = {}) const {
        std::vector<std::string> args = {"--db", db, "--config", Config};
        args.insert(args.end(), more.begin(), more.end());
        return args;
    }

    static std::vector<std::string> Join(std::vector<std::string> a, const std::vector<std::string>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    }

    std::string Config, Sender, Receiver;
};
