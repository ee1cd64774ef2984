// A snapshot seeds a receiver with the sender's rows: an empty one, one holding part of
// the rows under other identities, while users keep writing at the sender.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "engine/LogTransport.h"
#include "engine/Snapshot.h"
#include "tests/engine/TwoSites.h"
#include "tests/support/BoundReplicator.h"

using testdb::Exec;
using twosites::Strings;

namespace {

void FillHead(testdb::Connection& head) {
    for (int i = 1; i <= 30; ++i) {
        const std::string n = std::to_string(i);
        Exec(head, "insert into CUSTOMERS (ID, NAME, CITY) values (" + n + ", 'N" + n + "', " +
                       (i % 4 ? "'C" + n + "'" : std::string("null")) + ")");
    }
    for (int i = 1; i <= 30; ++i) {
        const std::string n = std::to_string(i);
        Exec(head, "insert into ORDERS (ID, CUST_ID, QTY) values (" + n + ", " + std::to_string(31 - i) + ", " + n + ")");
        Exec(head, "insert into LINES (DOC, POS, QTY) values ('D" + std::to_string(i % 3) + "', " + n + ", " + n + ")");
    }
}

}  // namespace

class SnapshotTest : public twosites::TwoSitesTest {
protected:
    std::string Snapshot(const Strings& tables = {}) {
        std::ostringstream file;
        snapshot::TSnapshotOutcome outcome;
        EXPECT_TRUE(snapshot::CreateSnapshot(*Head.R, &file, 1, tables, outcome)) << Head.R->LastError();
        Outcome = outcome;
        return file.str();
    }
    Strings BranchRowsWithout(const std::string& row) {
        Strings rows = twosites::AllRows(Branch.Work);
        const auto found = std::find(rows.begin(), rows.end(), row);
        EXPECT_NE(found, rows.end()) << row;
        if (found != rows.end()) rows.erase(found);
        return rows;
    }
    // The ids the item waits for, as FIRST|LAST.
    Strings Gaps() { return testdb::Rows(Config, "select FIRST_LOG_ID, LAST_LOG_ID from DD_REPL_GAPS order by 1"); }
    // The last change-log id the head office handed out.
    int LastLogId() {
        return static_cast<int>(testdb::IntValue(Head.Work, "select gen_id(DD_LOG_ID_GEN, 0) from rdb$database"));
    }
    snapshot::TSnapshotOutcome Outcome;
};

TEST_F(SnapshotTest, SeedsAnEmptyReceiverAndOneHoldingPartOfTheRows) {
    for (const bool partly : {false, true}) {
        SCOPED_TRACE(partly ? "receiver holds part of the rows" : "empty receiver");
        SetUpSites(true, partly ? "_part" : "");
        FillHead(Head.Work);
        if (partly) {
            // Some rows alike, some with other values, lines numbered otherwise by key
            // order (the branch lacks some), and a row only the branch holds.
            for (int i = 1; i <= 10; ++i)
                Exec(Branch.Work, "insert into CUSTOMERS values (" + std::to_string(i) + ", 'old', 'X')");
            Exec(Branch.Work, "insert into CUSTOMERS values (500, 'Branch only', null)");
            for (int i = 2; i <= 30; i += 2)
                Exec(Branch.Work, "insert into LINES values ('D" + std::to_string(i % 3) + "', " + std::to_string(i) +
                                      ", 0)");
        }
        PrepareBoth();
        const std::string file = Snapshot();
        EXPECT_EQ(Outcome.Rows, 90);
        EXPECT_TRUE(Outcome.PositionMoved);
        Import(file);
        EXPECT_EQ(Waiting(), Strings{});
        EXPECT_EQ(twosites::AllRows(Head.Work),
                  partly ? BranchRowsWithout("C|1|500|500|Branch only|") : twosites::AllRows(Branch.Work));

        // Imported again, the snapshot changes nothing, even after later changes arrived.
        Exec(Head.Work, "update CUSTOMERS set NAME = 'later' where ID = 3");
        Import(Export());
        const Strings before = twosites::AllRows(Branch.Work);
        Import(file);
        EXPECT_EQ(LoadSkipped, 90);
        EXPECT_EQ(twosites::AllRows(Branch.Work), before);
        EXPECT_EQ(testdb::Value(Branch.Work, "select NAME from CUSTOMERS where ID = 3"), "later");

        // A later snapshot takes ids of its own and is loaded in full.
        const std::string second = Snapshot({"customers"});
        EXPECT_FALSE(Outcome.PositionMoved);
        Import(second);
        EXPECT_EQ(LoadSkipped, 0);
        EXPECT_EQ(twosites::AllRows(Branch.Work), before);
    }
}

TEST_F(SnapshotTest, WritersDuringTheSnapshotLoseNothing) {
    SetUpSites(true);
    FillHead(Head.Work);
    PrepareBoth();
    // One change waits uncommitted when the snapshot begins; the others are made while
    // it reads, each by another connection committing at once.
    auto writer = testdb::OpenConnection(Head.Path);
    {
        TFIBQuery q(writer.db.get(), writer.tr.get());
        q.SetSQL("update CUSTOMERS set NAME = 'in flight' where ID = 2");
        q.ExecQuery();
    }
    bool wrote = false;
    Head.R->OnJobProgress = [&](TReplicator&, const std::string& text) {
        if (wrote || text != "Create snapshot: row 20 of 90") return;
        wrote = true;
        writer.tr->CommitRetaining();
        Exec(writer, "update CUSTOMERS set NAME = 'during' where ID in (1, 30)");
        Exec(writer, "insert into CUSTOMERS (ID, NAME, CITY) values (31, 'new', 'N')");
        Exec(writer, "insert into ORDERS (ID, CUST_ID, QTY) values (31, 31, 1)");
        Exec(writer, "delete from ORDERS where ID = 5");
        Exec(writer, "update LINES set QTY = -1 where POS = 1");
    };
    const std::string file = Snapshot();
    ASSERT_TRUE(wrote);
    EXPECT_EQ(Outcome.Rows, 90);  // what the consistent read saw
    Import(file);
    Import(Export());
    EXPECT_EQ(Waiting(), Strings{});
    EXPECT_EQ(twosites::AllRows(Head.Work), twosites::AllRows(Branch.Work));
    EXPECT_EQ(testdb::Value(Branch.Work, "select NAME from CUSTOMERS where ID = 2"), "in flight");
}

TEST_F(SnapshotTest, AChangeStillOpenDuringTheSnapshotTravelsOnceItCommits) {
    SetUpSites(true);
    FillHead(Head.Work);
    PrepareBoth();
    // An earlier export passed a change still open; it commits before the snapshot, whose
    // rows then hold it: it does not travel again.
    auto earlier = testdb::OpenConnection(Head.Path);
    testdb::RunOpen(earlier, "update CUSTOMERS set NAME = 'earlier' where ID = 1");
    Exec(Head.Work, "update CUSTOMERS set NAME = 'seen' where ID = 2");
    Export();  // never imported: the branch is seeded by the snapshot
    const Strings earlierGap{std::to_string(LastLogId() - 1) + "|" + std::to_string(LastLogId() - 1)};
    EXPECT_EQ(Gaps(), earlierGap);
    // A snapshot of some tables only leaves the item's gaps as they are.
    Snapshot({"ORDERS"});
    EXPECT_EQ(Gaps(), earlierGap);
    earlier.tr->Commit();

    // Another user's changes take lower ids than a committed one, and stay open while the
    // snapshot reads.
    auto open = testdb::OpenConnection(Head.Path);
    testdb::RunOpen(open, "insert into CUSTOMERS (ID, NAME, CITY) values (40, 'late', 'L')");
    testdb::RunOpen(open, "update ORDERS set QTY = 0 where ID = 3");
    const int late = LastLogId() - 1;
    Exec(Head.Work, "insert into CUSTOMERS (ID, NAME, CITY) values (41, 'committed', null)");
    const std::string seed = Snapshot();
    EXPECT_EQ(Outcome.EndLogId, late + 2);
    EXPECT_EQ(Gaps(), Strings{std::to_string(late) + "|" + std::to_string(late + 1)});
    Import(seed);
    open.tr->Commit();

    // The next export takes the two late changes only, and the branch equals the head office.
    Import(Export());
    EXPECT_EQ(testdb::Rows(Config, "select first 1 BEG_LOG_ID, END_LOG_ID from DD_REPL_HISTORY order by ID desc"),
              Strings{std::to_string(late) + "|" + std::to_string(late + 2)});
    EXPECT_EQ(Gaps(), Strings{});
    EXPECT_EQ(Waiting(), Strings{});
    EXPECT_EQ(twosites::AllRows(Head.Work), twosites::AllRows(Branch.Work));
    EXPECT_EQ(testdb::Value(Branch.Work, "select NAME from CUSTOMERS where ID = 40"), "late");
    EXPECT_EQ(testdb::Value(Branch.Work, "select QTY from ORDERS where ID = 3"), "0");
}

TEST_F(SnapshotTest, IdsOfATransactionThatRollsBackAfterTheSnapshotAreNotAwaited) {
    SetUpSites(true);
    FillHead(Head.Work);
    PrepareBoth();
    auto open = testdb::OpenConnection(Head.Path);
    testdb::RunOpen(open, "update CUSTOMERS set NAME = 'never' where ID = 5");
    Exec(Head.Work, "update CUSTOMERS set NAME = 'kept' where ID = 6");
    Import(Snapshot());
    EXPECT_EQ(Gaps(), Strings{std::to_string(LastLogId() - 1) + "|" + std::to_string(LastLogId() - 1)});
    open.tr->Rollback();

    EXPECT_EQ(Export(), "");
    EXPECT_EQ(Gaps(), Strings{});
    EXPECT_EQ(twosites::AllRows(Head.Work), twosites::AllRows(Branch.Work));
}

TEST_F(SnapshotTest, ASnapshotIsOneTakeOverOperationPerRow) {
    SetUpSites(true);
    Exec(Head.Work, "insert into CUSTOMERS (ID, NAME, CITY) values (7, 'Ann', null)");
    PrepareBoth();
    const std::string file = Snapshot({"CUSTOMERS"});
    // One operation record (marker 1, id -1, table, "S", identity (1,7)), then its
    // values by field name (a null travels empty), each old value empty.
    std::string expected;
    auto put32 = [&](std::int32_t v) {
        for (int i = 0; i < 4; ++i) expected += static_cast<char>((static_cast<std::uint32_t>(v) >> (8 * i)) & 0xFF);
    };
    auto name = [&](const std::string& n) { expected += n + std::string(32 - n.size(), '\0'); };
    expected += '\x01';
    put32(-1);
    name("CUSTOMERS");
    expected += std::string("S\0\0\0", 4);
    put32(1);
    put32(7);
    for (const auto& [field, value] : {std::pair<std::string, std::string>{"CITY", ""}, {"ID", "7"}, {"NAME", "Ann"}}) {
        expected += '\x02';
        name(field);
        put32(-1);
        expected += "^" + value + "^";
    }
    EXPECT_EQ(file, expected);
}

TEST_F(SnapshotTest, BadRequestsWriteNothing) {
    SetUpSites(true);
    PrepareBoth();
    struct Case {
        int item;
        Strings tables;
        std::string message;
    };
    for (const Case& c : {Case{9, {}, "Replication item 9 does not exist"},
                          Case{1, {"NOPE"}, "Table NOPE is not sent by replication item 1"}}) {
        std::ostringstream file;
        snapshot::TSnapshotOutcome outcome;
        EXPECT_FALSE(snapshot::CreateSnapshot(*Head.R, &file, c.item, c.tables, outcome));
        EXPECT_NE(Head.R->LastError().find(c.message), std::string::npos) << Head.R->LastError();
        EXPECT_EQ(file.str(), "");
    }
    EXPECT_EQ(testdb::IntValue(Config, "select count(*) from DD_REPL_HISTORY"), 0);
    // A table of the item missing at the sender.
    Exec(Head.Work, "drop table LINES");
    std::ostringstream file;
    snapshot::TSnapshotOutcome outcome;
    EXPECT_FALSE(snapshot::CreateSnapshot(*Head.R, &file, 1, {}, outcome));
    EXPECT_NE(Head.R->LastError().find("LINES"), std::string::npos) << Head.R->LastError();
    // A sender that is not prepared.
    auto plain = testdb::OpenConnection(NewDatabase("plain.gdb"));
    TReplicator unprepared;
    testdb::Bind(unprepared, plain, Config);
    EXPECT_FALSE(snapshot::CreateSnapshot(unprepared, &file, 1, {}, outcome));
    EXPECT_NE(unprepared.LastError().find("is not prepared for replication"), std::string::npos)
        << unprepared.LastError();
    EXPECT_EQ(testdb::IntValue(Config, "select count(*) from DD_REPL_HISTORY"), 0);
}
