// The record of loaded operations (DD_LOADED_LOG): the file does not name its sender, so
// an operation is known by the sender's id, the DD_REPL_DB of the changed row, its table,
// kind and row identity. A sender prepared again continues its ids, and two senders'
// operations with the same id on rows born in the same database are told apart.
#include <gtest/gtest.h>

#include <deque>
#include <sstream>

#include "engine/Replicator.h"
#include "tests/support/BoundReplicator.h"
#include "tests/support/TestDatabases.h"

using testdb::Exec;
using testdb::Rows;
using Strings = std::vector<std::string>;

class LoadedOperationsTest : public DatabaseTest {
protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        config = testdb::OpenConnection(NewConfigDatabase());
    }

    // A work database with table T (ID, NAME) holding rows, prepared as database id.
    testdb::Connection& Work(int id, const Strings& rows = {}) {
        auto& c = works.emplace_back(testdb::OpenConnection(NewDatabase("db" + std::to_string(id) + ".gdb")));
        Exec(c, "create table T (ID integer not null primary key, NAME varchar(20))");
        for (const auto& values : rows) Exec(c, "insert into T (ID, NAME) values (" + values + ")");
        Prepare(c, id);
        return c;
    }

    void Bind(TReplicator& r, testdb::Connection& work) {
        testdb::Bind(r, work, config);
    }

    void Prepare(testdb::Connection& work, int id) {
        TReplicator r;
        Bind(r, work);
        r.PrepareDatabase(id, 1);
    }

    // The item's changes from operation 1 on, loaded and applied at the receiver.
    void Replicate(testdb::Connection& from, int item, testdb::Connection& to) {
        TReplicator out, in;
        Bind(out, from);
        Bind(in, to);
        in.ImportItemId = item;
        std::stringstream file;
        ASSERT_TRUE(out.CreateLogTransport(&file, item, 0)) << out.LastError();
        ASSERT_TRUE(in.LoadLogTransport(&file)) << in.LastError();
        EXPECT_EQ(in.Outcome().Counts.Skipped, 0);
        ASSERT_TRUE(in.ReplicateData()) << in.LastError();
    }

    testdb::Connection config;
    std::deque<testdb::Connection> works;
};

// Re-preparing is how a sender takes up a changed configuration; its change log must not
// start again at id 1, where its new operations would look like the ones applied before.
TEST_F(LoadedOperationsTest, ARePreparedSendersNewOperationsArrive) {
    testdb::ConfigureItemSendingT(config);
    auto& a = Work(1);
    auto& b = Work(2);
    Exec(a, "insert into T (ID, NAME) values (1, 'one')");
    Replicate(a, 1, b);

    TReplicator unprepare;
    Bind(unprepare, a);
    unprepare.UnprepareDatabase();
    Prepare(a, 1);
    Exec(a, "insert into T (ID, NAME) values (2, 'two')");
    Replicate(a, 1, b);
    EXPECT_EQ(Rows(b, "select ID, NAME from T order by ID"), (Strings{"1|one", "2|two"}));
}

// Two branches send to one head office; rows that existed when the databases were
// prepared carry DD_REPL_DB 1 everywhere, so each branch's first change of such a row is
// operation 1 with DD_REPL_DB 1.
class TwoSendersTest : public LoadedOperationsTest {
protected:
    void SetUp() override {
        LoadedOperationsTest::SetUp();
        for (const char* sql :
             {"insert into DD_OBJECTS values (1, 'Branch A')", "insert into DD_OBJECTS values (2, 'Branch B')",
              "insert into DD_OBJECTS values (3, 'Head office')", "insert into DD_REPL_ITEMS values (1, 'A to head', 1, 3)",
              "insert into DD_REPL_ITEMS values (2, 'B to head', 2, 3)", "insert into DD_PUBLICATIONS values (1, 'P')",
              "insert into DD_SUBSCRIPTIONS values (1, 1, 1)", "insert into DD_SUBSCRIPTIONS values (2, 1, 2)",
              "insert into DD_TABLES values (1, 'T', 1, null)", "insert into DD_FIELDS values (1, 'ID', 1, null, null)",
              "insert into DD_FIELDS values (2, 'NAME', 1, null, null)"})
            Exec(config, sql);
        const Strings rows = {"1, 'x'", "2, 'y'"};
        a = &Work(1, rows);
        b = &Work(2, rows);
        head = &Work(3, rows);
        Exec(*a, "update T set NAME = 'from A' where ID = 1");
        Exec(*b, "update T set NAME = 'from B' where ID = 2");
    }
    testdb::Connection *a = nullptr, *b = nullptr, *head = nullptr;
};

TEST_F(TwoSendersTest, OperationsWithTheSameIdBothArrive) {
    Replicate(*a, 1, *head);
    Replicate(*b, 2, *head);
    EXPECT_EQ(Rows(*head, "select ID, NAME from T order by ID"), (Strings{"1|from A", "2|from B"}));
    // Each file loaded again is recognised as loaded before.
    for (auto [from, item] : {std::pair{a, 1}, std::pair{b, 2}}) {
        TReplicator out, in;
        Bind(out, *from);
        Bind(in, *head);
        in.ImportItemId = item;
        std::stringstream file;
        ASSERT_TRUE(out.CreateLogTransport(&file, item, 0)) << out.LastError();
        ASSERT_TRUE(in.LoadLogTransport(&file)) << in.LastError();
        EXPECT_EQ(in.Outcome().Counts.Skipped, 1);
    }
}

// While one sender's operation waits (failed) in the temporary log, the other sender's
// operation with the same id, table, kind and row loads and applies beside it.
TEST_F(TwoSendersTest, AWaitingOperationOfOneSenderKeepsOutNothingOfAnother) {
    Exec(*head, "delete from T where ID = 1");  // A's update finds no row and stays failed
    Replicate(*a, 1, *head);
    ASSERT_EQ(Rows(*head, "select ID, NOT_COMPLETE, SENDER_DB from DD_TMP_LOG"), Strings{"1|1|1"});

    Exec(*b, "update T set NAME = 'B again' where ID = 1");  // operation 2 of B: no row at the head either
    Exec(*head, "insert into T (ID, NAME) values (3, 'head')");
    Replicate(*b, 2, *head);
    EXPECT_EQ(Rows(*head, "select ID, NAME from T order by ID"), (Strings{"2|from B", "3|head"}));
    EXPECT_EQ(Rows(*head, "select ID, SENDER_DB, NOT_COMPLETE from DD_TMP_LOG order by SENDER_DB, ID"),
              (Strings{"1|1|1", "2|2|1"}));
    EXPECT_EQ(Rows(*head, "select SENDER_DB, ID from DD_LOADED_LOG order by SENDER_DB, ID"),
              (Strings{"1|1", "2|1", "2|2"}));
}

// A receiver of several senders that is not told which one sent a file refuses it before
// loading anything; a receiver of one sender needs no telling.
TEST_F(TwoSendersTest, AFileOfAnUnnamedSenderIsRefusedWhereSeveralSend) {
    TReplicator out, in;
    Bind(out, *a);
    Bind(in, *head);
    std::stringstream file;
    ASSERT_TRUE(out.CreateLogTransport(&file, 1, 0)) << out.LastError();
    EXPECT_FALSE(in.LoadLogTransport(&file));
    EXPECT_EQ(in.LastError(), "Several databases send to this one (1 (Branch A), 2 (Branch B)), and the import was "
                              "not told which of them sent this file: name the replication item it was exported for. "
                              "Nothing was loaded.");
    EXPECT_EQ(Rows(*head, "select count(*) from DD_LOADED_LOG"), Strings{"0"});

    Exec(config, "delete from DD_SUBSCRIPTIONS where REP_ITEM_ID = 2");
    Exec(config, "delete from DD_REPL_ITEMS where ID = 2");
    file.clear();
    file.seekg(0);
    ASSERT_TRUE(in.LoadLogTransport(&file)) << in.LastError();
    EXPECT_EQ(Rows(*head, "select SENDER_DB, ID from DD_LOADED_LOG"), Strings{"1|1"});
}
