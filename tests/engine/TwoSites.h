#pragma once
// Two work databases that hold the same tables, a head office (database 1) and a branch
// (database 2), and a configuration whose item 1 sends CUSTOMERS, ORDERS (CUST_ID refers
// to CUSTOMERS.ID) and LINES (key DOC, POS) from the head office to the branch.
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/Replicator.h"
#include "tests/support/BoundReplicator.h"
#include "tests/support/TestDatabases.h"

namespace twosites {

using Strings = std::vector<std::string>;

inline const char* const kTables[] = {
    "create table CUSTOMERS (ID integer not null primary key, NAME varchar(40), CITY varchar(20))",
    "create table ORDERS (ID integer not null primary key, CUST_ID integer references CUSTOMERS (ID), QTY integer)",
    "create table LINES (DOC varchar(10) not null, POS integer not null, QTY integer, primary key (DOC, POS))",
};

// Every row of the three tables with its identity, by key.
inline Strings AllRows(testdb::Connection& c) {
    Strings rows;
    for (const char* sql :
         {"select 'C', DD_REPL_DB, DD_REPL_KEY, ID, NAME, CITY from CUSTOMERS order by ID",
          "select 'O', DD_REPL_DB, DD_REPL_KEY, ID, CUST_ID, QTY from ORDERS order by ID",
          "select 'L', DD_REPL_DB, DD_REPL_KEY, DOC, POS, QTY from LINES order by DOC, POS"})
        for (auto& row : testdb::Rows(c, sql)) rows.push_back(row);
    return rows;
}

struct TSite {
    std::string Path;
    testdb::Connection Work;
    std::unique_ptr<TReplicator> R = std::make_unique<TReplicator>();
};

class TwoSitesTest : public DatabaseTest {
protected:
    // keyInFlow: the item also sends the key columns (then inserts can travel).
    void SetUpSites(bool keyInFlow, const std::string& suffix = "") {
        ConfigPath = NewConfigDatabase("config" + suffix + ".gdb");
        Config = testdb::OpenConnection(ConfigPath);
        std::vector<std::string> rows = {
            "insert into DD_OBJECTS values (1, 'Head office')", "insert into DD_OBJECTS values (2, 'Branch')",
            "insert into DD_REPL_ITEMS values (1, 'Head to branch', 1, 2)",
            "insert into DD_PUBLICATIONS values (1, 'Sales')", "insert into DD_SUBSCRIPTIONS values (1, 1, 1)",
            "insert into DD_TABLES values (1, 'CUSTOMERS', 1, null)",
            "insert into DD_TABLES values (2, 'ORDERS', 1, null)", "insert into DD_TABLES values (3, 'LINES', 1, null)",
            "insert into DD_FIELDS values (1, 'NAME', 1, null, null)",
            "insert into DD_FIELDS values (2, 'CITY', 1, null, null)",
            "insert into DD_FIELDS values (3, 'CUST_ID', 2, 'CUSTOMERS', 'ID')",
            "insert into DD_FIELDS values (4, 'QTY', 2, null, null)",
            "insert into DD_FIELDS values (5, 'QTY', 3, null, null)"};
        if (keyInFlow)
            for (const char* sql : {"insert into DD_FIELDS values (6, 'ID', 1, null, null)",
                                    "insert into DD_FIELDS values (7, 'ID', 2, null, null)",
                                    "insert into DD_FIELDS values (8, 'DOC', 3, null, null)",
                                    "insert into DD_FIELDS values (9, 'POS', 3, null, null)"})
                rows.push_back(sql);
        for (const auto& sql : rows) testdb::Exec(Config, sql);
        for (auto* site : {&Head, &Branch}) {
            site->Path = NewDatabase((site == &Head ? "head" : "branch") + suffix + ".gdb");
            site->Work = testdb::OpenConnection(site->Path);
            for (const char* sql : kTables) testdb::Exec(site->Work, sql);
            Bind(*site);
        }
    }

    void Bind(TSite& site) {
        site.R = std::make_unique<TReplicator>();
        testdb::Bind(*site.R, site.Work, Config);
        site.R->OnInformation = [this](TReplicator&, const std::string& text) { Information.push_back(text); };
    }

    void PrepareBoth() {
        Head.R->PrepareDatabase(1, 1);
        Branch.R->PrepareDatabase(2, 1);
    }

    // Exports item 1 from the head office, continuing after its last export.
    std::string Export() {
        std::ostringstream file;
        EXPECT_TRUE(Head.R->CreateLogTransport(&file, 1, -1)) << Head.R->LastError();
        return file.str();
    }

    void Import(const std::string& bytes) {
        std::istringstream file(bytes);
        ASSERT_TRUE(Branch.R->LoadLogTransport(&file)) << Branch.R->LastError();
        LoadSkipped = Branch.R->Outcome().Counts.Skipped;
        ASSERT_TRUE(Branch.R->ReplicateData()) << Branch.R->LastError();
    }

    // Operations that wait at the branch, with their messages.
    Strings Waiting() {
        return testdb::Rows(Branch.Work, "select ID, OPER, ERR_MESSAGE from DD_TMP_LOG order by ID");
    }

    std::string ConfigPath;
    testdb::Connection Config;
    TSite Head, Branch;
    Strings Information;
    std::int64_t LoadSkipped = 0;  // operations the latest Import's load left out as loaded before
};

}  // namespace twosites
