// The one-pass import (ImportLogTransport) against load-then-apply: the same file leaves
// the same rows, the same waiting operations with the same values and messages, the same
// record of loaded operations and of conflicts; and a process killed anywhere in it loses
// nothing and applies nothing twice.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <utility>

#include "engine/LogTransport.h"
#include "engine/Replicator.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/BoundReplicator.h"
#include "tests/support/TestDatabases.h"


namespace {

using Strings = std::vector<std::string>;
using testdb::Exec;
using testdb::IntValue;
using testdb::LoadedOperations;
using testdb::Rows;

const char* const kConfig[] = {
    "insert into DD_OBJECTS values (1, 'Sender')",
    "insert into DD_OBJECTS values (2, 'Receiver')",
    "insert into DD_REPL_ITEMS values (1, 'Sender to receiver', 1, 2)",
    "insert into DD_PUBLICATIONS values (1, 'Pub')",
    "insert into DD_SUBSCRIPTIONS values (1, 1, 1)",
    "insert into DD_TABLES values (1, 'CUSTOMERS', 1, null)",
    "insert into DD_TABLES values (2, 'ORDERS', 1, null)",
    "insert into DD_FIELDS values (1, 'ID', 1, null, null)",
    "insert into DD_FIELDS values (2, 'NAME', 1, null, null)",
    "insert into DD_FIELDS values (3, 'RATE', 1, null, null)",
    "insert into DD_FIELDS values (4, 'NOTE', 1, null, null)",
    "insert into DD_FIELDS values (5, 'ID', 2, null, null)",
    "insert into DD_FIELDS values (6, 'CUST_ID', 2, 'CUSTOMERS', 'ID')",
    "insert into DD_FIELDS values (7, 'QTY', 2, null, null)",
    "insert into DD_FIELDS values (8, 'SCORE', 1, null, null)",
    "insert into DD_FIELDS values (9, 'MADE', 1, null, null)",
    "insert into DD_FIELDS values (10, 'CODE', 1, null, null)",
};

const char* const kTables[] = {
    "create table CUSTOMERS (ID integer not null primary key, NAME varchar(10), RATE double precision, "
    "NOTE blob sub_type text, SCORE numeric(9,2), MADE date, CODE char(6))",
    "create table ORDERS (ID integer not null primary key, CUST_ID integer references CUSTOMERS (ID), QTY smallint)",
};

// What an import leaves behind, timestamps aside.
Strings Everything(testdb::Connection& c) {
    Strings all;
    for (const auto& [sender, id] : LoadedOperations(c))
        all.push_back("L|" + std::to_string(sender) + "|" + std::to_string(id));
    for (const char* sql : {
             "select 'C', DD_REPL_DB, DD_REPL_KEY, ID, NAME, RATE, NOTE, SCORE, MADE, CODE from CUSTOMERS order by ID",
             "select 'O', DD_REPL_DB, DD_REPL_KEY, ID, CUST_ID, QTY from ORDERS order by ID",
             "select 'T', ID, TABLE_NAME, OPER, DD_REPL_DB, DD_REPL_KEY, SENDER_DB, NOT_COMPLETE, ERR_MESSAGE "
             "from DD_TMP_LOG order by ID",
             "select 'V', DD_LOG_ID, FIELD_NAME, NEW_VALUE, OLD_VALUE, NEW_BLOB, OLD_BLOB, NEW_DOUBLE, OLD_DOUBLE, "
             "SENDER_DB from DD_TMP_LOG_VALUES order by DD_LOG_ID, FIELD_NAME",
             "select 'K', ID, SENDER_DB, LOG_ID, TABLE_NAME, OPER, KIND, RULE_NAME, OUTCOME from DD_CONFLICTS order by ID",
             "select 'KV', CONFLICT_ID, FIELD_NAME, OLD_VALUE, NEW_VALUE, RECEIVER_VALUE from DD_CONFLICT_VALUES "
             "order by CONFLICT_ID, FIELD_NAME",
             "select 'G', gen_id(DD_SEMAPHORE, 0) from rdb$database", "select 'D', count(*) from DD_LOG"})
        for (auto& row : testdb::ExactRows(c, sql)) all.push_back(row);
    return all;
}

// Started with QUILLON_KILL_DURING_IMPORT="<work>|<configuration>|<file>|<operation>", this
// program imports the file in one pass and kills itself with SIGKILL once it has taken that
// operation of the file.
const bool kKilledChild = [] {
    const char* spec = std::getenv("QUILLON_KILL_DURING_IMPORT");
    if (!spec) return false;
    Strings parts;
    std::istringstream in(spec);
    for (std::string part; std::getline(in, part, '|');) parts.push_back(part);
    auto work = testdb::OpenConnection(parts[0]);
    auto config = testdb::OpenConnection(parts[1]);
    TReplicator r;
    testdb::Bind(r, work, config);
    const std::string last = "Load operation \xB9" + parts[3];
    r.OnJobProgress = [last](TReplicator&, const std::string& text) {
        if (text == last) kill(getpid(), SIGKILL);
    };
    r.FileName = parts[2];
    r.ImportLogTransport(nullptr);
    _exit(3);  // not reached when the import ran
}();

class DirectImportTest : public DatabaseTest {
protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        ConfigPath = NewConfigDatabase();
        Config = testdb::OpenConnection(ConfigPath);
        for (const char* sql : kConfig) Exec(Config, sql);
    }

    // A prepared receiver with the tables, bound to r.
    testdb::Connection NewReceiver(const std::string& name, TReplicator& r) {
        auto c = testdb::OpenConnection(NewDatabase(name));
        for (const char* sql : kTables) Exec(c, sql);
        Bind(r, c);
        r.PrepareDatabase(2, 1);
        return c;
    }
    void Bind(TReplicator& r, testdb::Connection& c) {
        testdb::Bind(r, c, Config);
    }

    std::string ConfigPath;
    testdb::Connection Config;
};

void Write(TLogTransportWriter& w, std::int32_t id, const char* table, char oper, std::int32_t key,
           const std::vector<std::pair<std::string, std::string>>& values) {
    w.WriteOperation({id, table, oper, 1, key});
    for (const auto& [field, value] : values) w.WriteValue({field, id, "", value});
}

// One file that exercises every outcome; a receiver that already holds rows in its way.
TEST_F(DirectImportTest, LeavesWhatLoadThenApplyLeaves) {
    std::ostringstream first, second;
    {
        TLogTransportWriter w(first);
        Write(w, 1, "CUSTOMERS", 'I', 1, {{"ID", "1"}, {"NAME", "one"}});
        Write(w, 2, "CUSTOMERS", 'I', 2, {{"ID", "2"}, {"NAME", "far too long a name"}});  // fails
        Write(w, 3, "CUSTOMERS", 'U', 2, {{"NAME", "two"}});                               // waits behind 2
        Write(w, 4, "ORDERS", 'I', 1, {{"ID", "1"}, {"CUST_ID", "(1,2)"}, {"QTY", "3"}});  // waits: refers to 2
        Write(w, 5, "ORDERS", 'I', 2, {{"ID", "2"}, {"CUST_ID", "(1,1)"}, {"QTY", "70000"}});  // out of range
        Write(w, 6, "CUSTOMERS", 'U', 7, {{"NAME", "gone"}});                              // no such row
        Write(w, 7, "CUSTOMERS", 'D', 8, {});                                              // no such row
        Write(w, 8, "CUSTOMERS", 'I', 9, {{"ID", "9"}, {"NAME", "nine"}});                 // exists: conflict
        w.WriteOperation({9, "CUSTOMERS", 'U', 1, 1});                                     // typed values
        w.WriteValue(logtransport::MakeValue("RATE", 9, {}, valueform::TValue::FromDouble(0.1)));
        w.WriteValue(logtransport::MakeValue("NOTE", 9, {}, valueform::TValue::FromBytes(std::string(300, 'x') + "^")));
        w.WriteValue(logtransport::MakeValue("NAME", 9, valueform::TValue::FromBytes("one"), valueform::TValue::FromBytes("")));
        Write(w, 10, "CUSTOMERS", 'I', 3, {{"ID", "3"}, {"NOPE", "3"}});                   // unknown column
        Write(w, 11, "ORDERS", 'I', 3, {{"ID", "3"}, {"CUST_ID", "(1,1)"}, {"QTY", "4"}});
        // Values converted by the server to their columns' types, in batches as alone.
        Write(w, 18, "CUSTOMERS", 'I', 30, {{"ID", "30"}, {"SCORE", "2.675"}, {"MADE", "2026-01-02 03:04:05"},
                                            {"CODE", "\xCC\xEE"}, {"NAME", "a'b\"c  "}});
        w.WriteOperation({19, "CUSTOMERS", 'U', 1, 30});
        w.WriteValue(logtransport::MakeValue("SCORE", 19, valueform::TValue::FromBytes("2.68"), valueform::TValue::FromDouble(9.995)));
        w.WriteValue(logtransport::MakeValue("RATE", 19, {}, valueform::TValue::FromDouble(-0.0)));
        Write(w, 20, "CUSTOMERS", 'U', 30, {{"MADE", "02.01.2026"}, {"CODE", "abcdefgh"}});  // too long
        Write(w, 21, "CUSTOMERS", 'I', 31, {{"ID", "31"}, {"SCORE", "12abc"}});  // no number
        Write(w, 12, "ORDERS", 'D', 3, {});
    }
    {
        // After the cause is gone, the waiting ones apply, then the new ones.
        TLogTransportWriter w(second);
        Write(w, 13, "CUSTOMERS", 'U', 2, {{"NAME", "two again"}});
        Write(w, 14, "CUSTOMERS", 'U', 9, {{"NAME", "nine"}});
        Write(w, 15, "CUSTOMERS", 'I', 20, {{"ID", "20"}, {"NAME", "\xEF\xF0\xE8"}});
        w.WriteOperation({16, "CUSTOMERS", 'U', 1, 20});  // as the receiver has it
        w.WriteValue({"NAME", 16, "\xEF\xF0\xE8", "twenty"});
        w.WriteOperation({17, "CUSTOMERS", 'U', 1, 20});  // the receiver changed it: a conflict
        w.WriteValue({"NAME", 17, "\xEF\xF0\xE8", "XX"});
    }
    using TBatching = TReplicator::TImportBatching;
    for (auto [rule, batching] : {std::pair{TConflictRule::SenderWins, TBatching::Statements},
                                  std::pair{TConflictRule::Hold, TBatching::Statements},
                                  std::pair{TConflictRule::SenderWins, TBatching::Blocks},
                                  std::pair{TConflictRule::Hold, TBatching::Blocks}}) {
        SCOPED_TRACE(std::to_string(static_cast<int>(rule)) + (batching == TBatching::Blocks ? " in blocks" : ""));
        const std::string suffix =
            std::string(rule == TConflictRule::Hold ? "-hold" : "") + (batching == TBatching::Blocks ? "-blocks" : "");
        TReplicator classic, direct;
        direct.ImportBatching = batching;
        auto a = NewReceiver("classic" + suffix + ".gdb", classic);
        auto b = NewReceiver("direct" + suffix + ".gdb", direct);
        for (auto* c : {&a, &b}) Exec(*c, "insert into CUSTOMERS (ID, NAME, DD_REPL_DB, DD_REPL_KEY) values (9, 'mine', 1, 9)");
        classic.OnConflict = direct.OnConflict = rule;
        for (const std::string& bytes : {first.str(), second.str()}) {
            std::istringstream in1(bytes), in2(bytes);
            ASSERT_TRUE(classic.LoadLogTransport(&in1)) << classic.LastError();
            ASSERT_TRUE(classic.ReplicateData()) << classic.LastError();
            ASSERT_TRUE(direct.ImportLogTransport(&in2)) << direct.LastError();
            EXPECT_EQ(direct.Outcome().Counts.Written, classic.Outcome().Counts.Written);
            EXPECT_EQ(direct.Outcome().Counts.Failed, classic.Outcome().Counts.Failed);
            EXPECT_EQ(direct.Outcome().Counts.Held, classic.Outcome().Counts.Held);
            EXPECT_EQ(Everything(b), Everything(a));
            // Widen NAME so that operation 2 and those behind it apply on the next import.
            for (auto* c : {&a, &b}) Exec(*c, "alter table CUSTOMERS alter NAME type varchar(40)");
        }
        // Failed ones stay marked 1, held ones 2; those behind operation 2 applied once it did.
        EXPECT_EQ(Rows(b, "select ID, NOT_COMPLETE from DD_TMP_LOG order by ID"),
                  rule == TConflictRule::Hold ? (Strings{"5|1", "6|2", "7|2", "8|1", "10|1", "14|1", "17|2", "20|1", "21|1"})
                                              : (Strings{"5|1", "6|1", "7|1", "8|1", "10|1", "14|1", "20|1", "21|1"}));
        // A file imported again brings nothing.
        std::istringstream again(first.str());
        ASSERT_TRUE(direct.ImportLogTransport(&again));
        EXPECT_EQ(direct.Outcome().Counts.Skipped, 16);
        const Strings before = Everything(b);
        std::istringstream again2(first.str());
        ASSERT_TRUE(direct.ImportLogTransport(&again2));
        EXPECT_EQ(Everything(b), before);
    }
}

// Killed with SIGKILL at operations chosen at random, several times over, then imported
// to the end: the receiver holds what one whole import gives, and each operation is
// recorded as loaded once.
TEST_F(DirectImportTest, AnImportKilledAnywhereLosesNothingAndAppliesNothingTwice) {
    const int operations = TReplicator::kImportOperationsPerCommit * 2 + 500;
    const std::string file = (Dir / "many.swp").string();
    {
        std::ofstream out(file, std::ios::binary);
        TLogTransportWriter w(out);
        const int rows = operations / 2;
        for (int i = 1; i <= rows; ++i) Write(w, i, "CUSTOMERS", 'I', i, {{"ID", std::to_string(i)}, {"NAME", "n"}});
        for (int i = 1; i <= rows; ++i) {
            // Every 97th row's update fails (a name too long), and the row's later update waits.
            const std::string name = i % 97 == 0 ? "a name too long" : "u" + std::to_string(i);
            Write(w, rows + i, "CUSTOMERS", 'U', i, {{"NAME", name}});
        }
        for (int i = 1; i <= operations - 2 * rows; ++i)
            Write(w, 2 * rows + i, "CUSTOMERS", 'U', i * 97 % rows + 1, {{"NAME", "again"}});
    }
    TReplicator whole, killed;
    auto reference = NewReceiver("reference.gdb", whole);
    whole.FileName = file;
    ASSERT_TRUE(whole.ImportLogTransport(nullptr)) << whole.LastError();
    const Strings expected = Everything(reference);
    const std::string receiverPath = (Dir / "killed.gdb").string();
    {
        auto c = NewReceiver("killed.gdb", killed);
        c.tr->Commit();
        c.db->Close();
    }
    for (auto* c : {&reference, &Config}) {
        c->tr->Commit();
        c->db->Close();
    }

    const int batch = TReplicator::kImportOperationsPerCommit;  // committed after about so many
    const unsigned seed = std::random_device{}();
    std::mt19937 random(seed);
    int loaded = 0;
    for (int round = 0; round < 4; ++round) {
        const int at = std::uniform_int_distribution<int>(loaded + 1, operations)(random);
        SCOPED_TRACE("seed " + std::to_string(seed) + ", killed at operation " + std::to_string(at));
        const int status = testdb::RunThisProgramAgain("QUILLON_KILL_DURING_IMPORT=" + receiverPath + "|" + ConfigPath +
                                                       "|" + file + "|" + std::to_string(at));
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
        auto c = testdb::OpenConnection(receiverPath);
        // What was committed stands: a first part of the file, each of its operations recorded
        // once and applied (or waiting); nothing after it.
        const int before = loaded;
        const auto recorded = LoadedOperations(c);
        loaded = static_cast<int>(recorded.size());
        EXPECT_GE(loaded, before);
        EXPECT_LE(loaded, at);
        EXPECT_GT(loaded, at - batch - 64);
        EXPECT_EQ(recorded.empty() ? 0 : recorded.rbegin()->second, loaded);  // ids 1 to loaded
        // Each run of ids recorded once: no two runs share an id.
        EXPECT_EQ(IntValue(c, "select count(*) from DD_LOADED_RANGES a join DD_LOADED_RANGES b on a.FIRST_ID < "
                              "b.FIRST_ID and b.FIRST_ID <= a.LAST_ID"),
                  0);
        EXPECT_EQ(IntValue(c, "select count(*) from CUSTOMERS"), std::min(loaded, operations / 2));
        EXPECT_EQ(IntValue(c, "select count(*) from DD_TMP_LOG where ID > " + std::to_string(loaded)), 0);
        EXPECT_EQ(IntValue(c, "select gen_id(DD_SEMAPHORE, 0) from rdb$database"), 0);
        c.tr->Commit();
        c.db->Close();
    }
    Config = testdb::OpenConnection(ConfigPath);
    auto c = testdb::OpenConnection(receiverPath);
    Bind(killed, c);
    killed.FileName = file;
    ASSERT_TRUE(killed.ImportLogTransport(nullptr)) << killed.LastError();
    EXPECT_EQ(killed.Outcome().Counts.Skipped, loaded);
    EXPECT_EQ(Everything(c), expected);
    EXPECT_EQ(LoadedOperations(c).size(), static_cast<std::size_t>(operations));
}

// A sender's changes arrive through one-pass imports of files that overlap: a file
// exported again from the item's first operation brings the ids of the first once more,
// and an old file comes again. The receiver ends holding every row the sender holds, every
// configured column, with its identity.
TEST_F(DirectImportTest, OverlappingFilesLeaveTheReceiverHoldingWhatTheSenderHolds) {
    TReplicator out, in;
    auto s = testdb::OpenConnection(NewDatabase("sender.gdb"));
    for (const char* sql : kTables) Exec(s, sql);
    Bind(out, s);
    out.PrepareDatabase(1, 1);
    auto r = NewReceiver("receiver.gdb", in);
    auto exportFrom = [&](int start) {
        std::ostringstream file;
        EXPECT_TRUE(out.CreateLogTransport(&file, 1, start)) << out.LastError();
        return file.str();
    };
    auto import = [&](const std::string& bytes) {
        std::istringstream file(bytes);
        EXPECT_TRUE(in.ImportLogTransport(&file)) << in.LastError();
        return in.Outcome().Counts;
    };
    for (int i = 1; i <= 60; ++i) {
        const std::string n = std::to_string(i);
        Exec(s, "insert into CUSTOMERS (ID, NAME, RATE, NOTE, SCORE, MADE, CODE) values (" + n + ", 'c" + n + "', " + n +
                    " / 7e0, '" + std::string(static_cast<std::size_t>(i * 5), 'n') + "', " + n + ".25, '2026-01-" +
                    std::to_string(i % 28 + 1) + "', 'K" + n + "')");
    }
    for (int i = 1; i <= 60; ++i)
        Exec(s, "insert into ORDERS (ID, CUST_ID, QTY) values (" + std::to_string(i) + ", " +
                    std::to_string((i * 7) % 60 + 1) + ", " + std::to_string(i) + ")");
    const std::string first = exportFrom(-1);
    EXPECT_EQ(import(first).Written, 120);
    Exec(s, "update CUSTOMERS set NAME = NAME || '+', RATE = -RATE, NOTE = null, CODE = 'x  ' where mod(ID, 3) = 0");
    Exec(s, "update ORDERS set CUST_ID = 1, QTY = QTY + 1 where mod(ID, 4) = 0");
    Exec(s, "delete from ORDERS where mod(ID, 5) = 0");
    Exec(s, "insert into CUSTOMERS (ID, NAME) values (61, 'late')");
    const auto again = import(exportFrom(0));
    EXPECT_EQ(again.Skipped, 120);
    EXPECT_GT(again.Written, 0);
    EXPECT_EQ(again.Failed, 0);
    EXPECT_EQ(import(first).Written, 0);
    for (const char* sql : {"select DD_REPL_DB, DD_REPL_KEY, ID, NAME, RATE, NOTE, SCORE, MADE, CODE from CUSTOMERS "
                            "order by DD_REPL_DB, DD_REPL_KEY",
                            "select o.DD_REPL_DB, o.DD_REPL_KEY, o.ID, o.CUST_ID, c.DD_REPL_DB, c.DD_REPL_KEY, o.QTY "
                            "from ORDERS o left join CUSTOMERS c on c.ID = o.CUST_ID order by 1, 2"})
        EXPECT_EQ(testdb::ExactRows(r, sql), testdb::ExactRows(s, sql)) << sql;
    EXPECT_EQ(IntValue(r, "select count(*) from DD_TMP_LOG"), 0);
}

// A sender's run of consecutive ids is recorded as one range: a later file brings exactly
// the ids no earlier file brought (a gap in a run included), an id a file gives twice is
// taken once, and a load into the temporary log knows the ranges too.
TEST_F(DirectImportTest, RunsOfLoadedIdsAreRecordedAsRanges) {
    TReplicator r;
    auto c = NewReceiver("ranges.gdb", r);
    auto file = [](const std::vector<std::pair<int, const char*>>& operations) {
        std::ostringstream out;
        TLogTransportWriter w(out);
        for (const auto& [id, name] : operations) {
            if (id == 1) Write(w, id, "CUSTOMERS", 'I', 1, {{"ID", "1"}, {"NAME", name}});
            else Write(w, id, "CUSTOMERS", 'U', 1, {{"NAME", name}});
        }
        return out.str();
    };
    auto import = [&](const std::string& bytes) {
        std::istringstream in(bytes);
        EXPECT_TRUE(r.ImportLogTransport(&in)) << r.LastError();
        return Rows(c, "select NAME from CUSTOMERS");
    };
    EXPECT_EQ(import(file({{1, "a"}, {2, "b"}, {3, "c"}, {5, "e"}, {6, "f"}})), Strings{"f"});
    EXPECT_EQ(Rows(c, "select SENDER_DB, FIRST_ID, LAST_ID from DD_LOADED_RANGES order by FIRST_ID"),
              (Strings{"1|1|3", "1|5|6"}));
    EXPECT_EQ(Rows(c, "select count(*) from DD_LOADED_LOG"), Strings{"0"});
    // The same run with 4, which the first file lacked, and 7: only those two are new.
    EXPECT_EQ(import(file({{1, "a"}, {2, "b"}, {3, "c"}, {4, "d"}, {5, "e"}, {6, "f"}, {7, "g"}})), Strings{"g"});
    EXPECT_EQ(r.Outcome().Counts.Skipped, 5);
    EXPECT_EQ(r.Outcome().Counts.Written, 2);
    // Id 8 given again after 9: the second one is loaded already.
    EXPECT_EQ(import(file({{8, "h"}, {9, "i"}, {8, "h"}})), Strings{"i"});
    EXPECT_EQ(r.Outcome().Counts.Skipped, 1);
    std::istringstream again(file({{1, "a"}, {9, "i"}, {10, "j"}}));
    ASSERT_TRUE(r.LoadLogTransport(&again)) << r.LastError();
    EXPECT_EQ(Rows(c, "select ID from DD_TMP_LOG"), Strings{"10"});
    std::set<int> ids;
    for (const auto& [sender, id] : LoadedOperations(c)) ids.insert(id);
    EXPECT_EQ(ids, (std::set<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));

    // A database no item sends to does not know the sender: a row for each operation, in
    // statements as in blocks.
    Exec(Config, "insert into DD_OBJECTS values (3, 'Receiver of nothing')");
    for (const auto batching : {TReplicator::TImportBatching::Statements, TReplicator::TImportBatching::Blocks}) {
        TReplicator unknown;
        unknown.ImportBatching = batching;
        auto d = testdb::OpenConnection(NewDatabase("unknown" + std::to_string(static_cast<int>(batching)) + ".gdb"));
        for (const char* sql : kTables) Exec(d, sql);
        Bind(unknown, d);
        unknown.PrepareDatabase(3, 1);
        for (int round = 0; round < 2; ++round) {
            std::istringstream in(file({{1, "a"}, {2, "b"}, {3, "c"}}));
            ASSERT_TRUE(unknown.ImportLogTransport(&in)) << unknown.LastError();
            EXPECT_EQ(unknown.Outcome().Counts.Written, round == 0 ? 3 : 0);
            EXPECT_EQ(Rows(d, "select SENDER_DB, ID from DD_LOADED_LOG order by ID"), (Strings{"0|1", "0|2", "0|3"}));
            EXPECT_EQ(Rows(d, "select count(*) from DD_LOADED_RANGES"), Strings{"0"});
            EXPECT_EQ(Rows(d, "select NAME from CUSTOMERS"), Strings{"c"});
        }
    }
}

}  // namespace
