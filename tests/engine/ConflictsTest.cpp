// Many senders, one receiver, and conflicts: every operation is known by its sender,
// an update writes only the columns it changed, and a conflict is decided by its rule
// and recorded with both sides' values.
#include <gtest/gtest.h>

#include <deque>
#include <sstream>

#include "engine/Conflicts.h"
#include "engine/Replicator.h"
#include "tests/support/BoundReplicator.h"
#include "tests/support/TestDatabases.h"

using testdb::Exec;
using testdb::IntValue;
using testdb::Rows;
using Strings = std::vector<std::string>;

namespace {

const char* const kRows = "select ID, NAME, STOCK from T order by ID";

}  // namespace

class ConflictsTest : public DatabaseTest {
protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        config = testdb::OpenConnection(NewConfigDatabase());
        // A configuration database made before the rules were kept: read as having none,
        // given the table by the first rule set.
        Exec(config, "drop table DD_CONFLICT_RULES");
        for (const char* sql : {"insert into DD_PUBLICATIONS values (1, 'P')", "insert into DD_TABLES values (1, 'T', 1, null)",
                                "insert into DD_FIELDS values (1, 'ID', 1, null, null)",
                                "insert into DD_FIELDS values (2, 'NAME', 1, null, null)",
                                "insert into DD_FIELDS values (3, 'STOCK', 1, null, null)"})
            Exec(config, sql);
    }

    // Database A (1) sends item 1 to database B (2).
    void AToB() {
        Database(1, "A");
        Database(2, "B");
        Item(1, 1, 2);
    }
    void SetRule(int item, const std::string& table, TConflictRule rule) {
        TReplicator setter;
        setter.SetConfigDB(config.db.get());
        setter.SetCfgTran(config.tr.get());
        conflicts::SetRule(setter, item, table, rule);
    }

    void Database(int id, const std::string& name) {
        Exec(config, "insert into DD_OBJECTS values (" + std::to_string(id) + ", '" + name + "')");
    }
    void Item(int id, int from, int to) {
        Exec(config, "insert into DD_REPL_ITEMS values (" + std::to_string(id) + ", 'item', " + std::to_string(from) +
                         ", " + std::to_string(to) + ")");
        Exec(config, "insert into DD_SUBSCRIPTIONS values (" + std::to_string(id) + ", 1, " + std::to_string(id) + ")");
    }

    // A work database with T holding rows 1..n (NAME 'n<i>', STOCK i), prepared as id.
    testdb::Connection& Work(int id, const std::string& file, int n = 10) {
        auto& c = works.emplace_back(testdb::OpenConnection(NewDatabase(file)));
        Exec(c, "create table T (ID integer not null primary key, NAME varchar(20), STOCK integer)");
        for (int i = 1; i <= n; ++i)
            Exec(c, "insert into T (ID, NAME, STOCK) values (" + std::to_string(i) + ", 'n" + std::to_string(i) + "', " +
                        std::to_string(i) + ")");
        for (const auto& sql : moreSchema) Exec(c, sql);
        TReplicator r;
        Bind(r, c);
        r.PrepareDatabase(id, 1);
        return c;
    }

    void Bind(TReplicator& r, testdb::Connection& work) {
        testdb::Bind(r, work, config);
    }

    std::string Export(testdb::Connection& from, int item) {
        TReplicator out;
        Bind(out, from);
        std::ostringstream file;
        EXPECT_TRUE(out.CreateLogTransport(&file, item, -1)) << out.LastError();
        return file.str();
    }

    // Loads and applies the file of item at to (onePass: in the one-pass import); returns
    // the apply's outcome.
    TJobOutcome Import(testdb::Connection& to, int item, const std::string& bytes,
                       TConflictRule rule = TConflictRule::Configured, bool onePass = false) {
        TReplicator in;
        Bind(in, to);
        in.ImportItemId = item;
        in.OnConflict = rule;
        in.OnJobProgress = [this](TReplicator&, const std::string& text) { progress.push_back(text); };
        std::istringstream file(bytes);
        if (onePass) {
            EXPECT_TRUE(in.ImportLogTransport(&file)) << in.LastError();
            return in.Outcome();
        }
        EXPECT_TRUE(in.LoadLogTransport(&file)) << in.LastError();
        EXPECT_EQ(in.Outcome().Counts.Skipped, 0);
        EXPECT_TRUE(in.ReplicateData()) << in.LastError();
        return in.Outcome();
    }

    testdb::Connection config;
    std::vector<std::string> moreSchema;  // run in every work database after T is filled, before it is prepared
    std::deque<testdb::Connection> works;
    Strings progress;
};

// Two branches that started with the same rows change different columns of the same rows
// (and add and remove rows); their operations have the same ids, tables, kinds and rows.
// Both arrive whole at the head office, which ends the same in either order.
TEST_F(ConflictsTest, TwoBranchesArriveWholeAndAlikeInEitherImportOrder) {
    Database(1, "Branch A");
    Database(2, "Branch B");
    Database(3, "Head office");
    Item(1, 1, 3);
    Item(2, 2, 3);
    std::vector<Strings> heads;
    for (const bool aFirst : {true, false}) {
        const std::string tag = aFirst ? "ab" : "ba";
        auto& a = Work(1, "a" + tag + ".gdb");
        auto& b = Work(2, "b" + tag + ".gdb");
        auto& head = Work(3, "head" + tag + ".gdb");
        for (int i = 1; i <= 5; ++i) {
            Exec(a, "update T set NAME = 'A" + std::to_string(i) + "' where ID = " + std::to_string(i));
            Exec(b, "update T set STOCK = " + std::to_string(100 + i) + " where ID = " + std::to_string(i));
        }
        Exec(a, "update T set NAME = null where ID = 6");  // a change to null counts
        Exec(b, "update T set STOCK = null where ID = 6");
        Exec(a, "insert into T (ID, NAME, STOCK) values (11, 'from A', 1)");
        Exec(b, "insert into T (ID, NAME, STOCK) values (12, 'from B', 2)");
        Exec(b, "delete from T where ID = 10");
        const std::string fileA = Export(a, 1), fileB = Export(b, 2);
        std::vector<std::pair<int, std::string>> order = {{1, fileA}, {2, fileB}};
        if (!aFirst) std::swap(order[0], order[1]);
        for (const auto& [item, file] : order) {
            const TJobOutcome applied = Import(head, item, file);
            EXPECT_EQ(applied.Counts.Failed, 0) << tag;
            EXPECT_EQ(applied.Counts.Conflicts(), 0) << tag;
        }
        EXPECT_EQ(IntValue(head, "select count(*) from DD_TMP_LOG"), 0) << tag;
        heads.push_back(Rows(head, kRows));
    }
    EXPECT_EQ(heads[0], heads[1]);
    EXPECT_EQ(heads[0], (Strings{"1|A1|101", "2|A2|102", "3|A3|103", "4|A4|104", "5|A5|105", "6||", "7|n7|7",
                                 "8|n8|8", "9|n9|9", "11|from A|1", "12|from B|2"}));
    EXPECT_NE(std::find(progress.begin(), progress.end(),
                        "7 applied, 0 conflicts: 0 sender won, 0 receiver kept, 0 held; 0 failed"),
              progress.end());
}

// Two databases replicating both ways change the same rows in one round. Each rule
// decides every conflict on both sides, and each is recorded with both values.
TEST_F(ConflictsTest, ARoundOfConflictingChangesIsDecidedByTheRuleOnBothSides) {
    AToB();
    Item(2, 2, 1);
    struct TCase {
        TConflictRule rule;
        const char* outcome;
        Strings rowsOfA, rowsOfB;  // rows 1 to 4 after the round
    };
    const TCase cases[] = {
        {TConflictRule::SenderWins, conflicts::kSenderWon, {"1|B1|1", "2|B2|2", "3|n3|33", "4|n4|44"},
         {"1|A1|1", "2|A2|2", "3|n3|33", "4|n4|44"}},
        {TConflictRule::ReceiverWins, conflicts::kReceiverKept, {"1|A1|1", "2|A2|2", "3|n3|33", "4|n4|44"},
         {"1|B1|1", "2|B2|2", "3|n3|33", "4|n4|44"}},
        {TConflictRule::Hold, conflicts::kHeld, {"1|A1|1", "2|A2|2", "3|n3|33", "4|n4|44"},
         {"1|B1|1", "2|B2|2", "3|n3|33", "4|n4|44"}},
    };
    for (const auto& c : cases) {
        const std::string rule = conflicts::RuleName(c.rule);
        SCOPED_TRACE(rule);
        SetRule(1, "", c.rule);
        SetRule(2, "", c.rule);
        auto& a = Work(1, "a" + rule + ".gdb", 4);
        auto& b = Work(2, "b" + rule + ".gdb", 4);
        for (int i = 1; i <= 2; ++i) {
            Exec(a, "update T set NAME = 'A" + std::to_string(i) + "' where ID = " + std::to_string(i));
            Exec(b, "update T set NAME = 'B" + std::to_string(i) + "' where ID = " + std::to_string(i));
        }
        Exec(a, "update T set STOCK = 33 where ID = 3");  // no conflict
        Exec(b, "update T set STOCK = 44 where ID = 4");
        const std::string fromA = Export(a, 1), fromB = Export(b, 2);
        for (auto [to, item, file] : {std::tuple{&b, 1, fromA}, std::tuple{&a, 2, fromB}}) {
            const TJobOutcome applied = Import(*to, item, file);
            EXPECT_EQ(applied.Counts.Conflicts(), 2);
            EXPECT_EQ(applied.Counts.SenderWon + applied.Counts.ReceiverKept + applied.Counts.Held, 2);
            EXPECT_EQ(applied.Counts.Failed, 0);
            const std::string other = item == 1 ? "A" : "B", own = item == 1 ? "B" : "A";
            // Both values of the conflicting column, beside the old one, and the rule.
            EXPECT_EQ(Rows(*to, "select c.TABLE_NAME, c.OPER, c.KIND, c.RULE_NAME, c.OUTCOME, v.FIELD_NAME, v.OLD_VALUE, "
                                "v.NEW_VALUE, v.RECEIVER_VALUE from DD_CONFLICTS c join DD_CONFLICT_VALUES v on "
                                "v.CONFLICT_ID = c.ID where v.FIELD_NAME = 'NAME' order by c.DD_REPL_KEY"),
                      (Strings{"T|U|CHANGED|" + rule + "|" + c.outcome + "|NAME|n1|" + other + "1|" + own + "1",
                               "T|U|CHANGED|" + rule + "|" + c.outcome + "|NAME|n2|" + other + "2|" + own + "2"}));
        }
        EXPECT_EQ(Rows(a, kRows), c.rowsOfA);
        EXPECT_EQ(Rows(b, kRows), c.rowsOfB);
        const long long held = c.rule == TConflictRule::Hold ? 2 : 0;
        EXPECT_EQ(IntValue(a, "select count(*) from DD_TMP_LOG where NOT_COMPLETE = 2"), held);
        EXPECT_EQ(IntValue(b, "select count(*) from DD_TMP_LOG"), held);
    }
}

// A held operation waits with the receiver's values; the operator applies one and drops
// another, and a later operation of the same sender on a held row waits behind it.
TEST_F(ConflictsTest, HeldOperationsAreAppliedOrDroppedByTheOperator) {
    AToB();
    auto& a = Work(1, "a.gdb", 3);
    auto& b = Work(2, "b.gdb", 3);
    Exec(a, "update T set NAME = 'A1' where ID = 1");
    Exec(a, "update T set NAME = 'A2' where ID = 2");
    Exec(a, "update T set STOCK = 20 where ID = 2");  // waits behind the held one
    Exec(a, "insert into T (ID, NAME, STOCK) values (4, 'A4', 4)");
    Exec(b, "update T set NAME = 'B1' where ID = 1");
    Exec(b, "update T set NAME = 'B2' where ID = 2");
    const TJobOutcome held = Import(b, 1, Export(a, 1), TConflictRule::Hold);
    EXPECT_EQ(held.Counts.Held, 2);
    EXPECT_EQ(held.Counts.Failed, 1);
    EXPECT_EQ(held.Counts.Written, 1);
    EXPECT_EQ(Rows(b, "select NOT_COMPLETE, ERR_MESSAGE from DD_TMP_LOG order by ID"),
              (Strings{"2|T (DD_REPL_DB=1, DD_REPL_KEY=1): held for the operator (conflict 1): the receiver changed NAME",
                       "2|T (DD_REPL_DB=1, DD_REPL_KEY=2): held for the operator (conflict 2): the receiver changed NAME",
                       "1|T (DD_REPL_DB=1, DD_REPL_KEY=2): waits for operation 2 on the same row, which failed"}));

    TReplicator r;
    Bind(r, b);
    conflicts::TConflictDecisions decisions(r);
    const auto list = decisions.List(true);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1].Id, 1);
    EXPECT_EQ(list[1].Item, 1);
    ASSERT_EQ(list[1].Values.size(), 3u);  // ID, NAME and STOCK by name, each with three values
    EXPECT_EQ(list[1].Values[1].Field, "NAME");
    EXPECT_EQ(list[1].Values[1].Old + "|" + list[1].Values[1].New + "|" + list[1].Values[1].Receiver, "n1|A1|B1");

    EXPECT_TRUE(decisions.Apply(1).Done);
    EXPECT_TRUE(decisions.Drop(2).Done);
    EXPECT_FALSE(decisions.Apply(2).Done);  // no longer held
    EXPECT_FALSE(decisions.Drop(9).Done);
    EXPECT_EQ(Rows(b, "select OUTCOME from DD_CONFLICTS order by ID"), (Strings{"APPLIED", "DROPPED"}));
    // The next run applies the one that waited behind the dropped operation.
    ASSERT_TRUE(r.ReplicateData()) << r.LastError();
    EXPECT_EQ(Rows(b, kRows), (Strings{"1|A1|1", "2|B2|20", "3|n3|3", "4|A4|4"}));
    EXPECT_EQ(IntValue(b, "select count(*) from DD_TMP_LOG"), 0);
}

// Inserts of rows the receiver has, and updates and deletes of rows it lacks.
TEST_F(ConflictsTest, RowsThereAndRowsMissingAreConflictsToo) {
    AToB();
    auto& a = Work(1, "a.gdb", 3);
    auto& b = Work(2, "b.gdb", 3);
    Exec(a, "update T set NAME = 'A1' where ID = 1");
    Exec(a, "delete from T where ID = 2");
    Exec(b, "delete from T where ID = 1");
    Exec(b, "delete from T where ID = 2");
    // An insert of a row that is there: a copy of B's row 3 under A's identity.
    Exec(a, "insert into T (ID, NAME, STOCK) values (4, 'A4', 4)");
    Exec(b, "insert into T (ID, NAME, STOCK) values (40, 'B4', 5)");
    Exec(b, "update T set DD_REPL_DB = 1, DD_REPL_KEY = 4 where ID = 40");
    const std::string file = Export(a, 1);

    const TJobOutcome kept = Import(b, 1, file, TConflictRule::ReceiverWins);
    EXPECT_EQ(kept.Counts.ReceiverKept, 3);
    EXPECT_EQ(Rows(b, "select KIND, OPER, DD_REPL_KEY from DD_CONFLICTS order by ID"),
              (Strings{"MISSING|U|1", "MISSING|D|2", "EXISTS|I|4"}));
    EXPECT_EQ(Rows(b, kRows), (Strings{"3|n3|3", "40|B4|5"}));
    EXPECT_EQ(IntValue(b, "select count(*) from DD_TMP_LOG"), 0);
}

// The sender wins over a row that is there by writing its values into it.
TEST_F(ConflictsTest, TheSenderWinsOverARowThatIsThere) {
    AToB();
    auto& a = Work(1, "a.gdb", 0);
    auto& b = Work(2, "b.gdb", 0);
    Exec(a, "insert into T (ID, NAME, STOCK) values (4, 'A4', 4)");
    Exec(b, "insert into T (ID, NAME, STOCK) values (4, 'B4', 5)");
    Exec(b, "update T set DD_REPL_DB = 1, DD_REPL_KEY = 1 where ID = 4");
    const TJobOutcome won = Import(b, 1, Export(a, 1));
    EXPECT_EQ(won.Counts.SenderWon, 1);
    EXPECT_EQ(Rows(b, kRows), (Strings{"4|A4|4"}));
    EXPECT_EQ(Rows(b, "select KIND, OUTCOME from DD_CONFLICTS"), Strings{"EXISTS|SENDER_WON"});
}

// A database prepared before senders were told apart is brought to the current form by
// its first load; what waited in it still applies, and what it loaded is not loaded again.
TEST_F(ConflictsTest, ADatabaseOfTheEarlierFormIsBroughtToTheCurrentFormOnItsFirstLoad) {
    AToB();
    auto& a = Work(1, "a.gdb", 3);
    auto& b = Work(2, "b.gdb", 3);
    for (const char* sql : {
             "drop table DD_CONFLICT_VALUES", "drop table DD_CONFLICTS", "drop table DD_LOADED_RANGES",
             "create or alter trigger DD_TMP_LOG_DELETE for dd_tmp_log before delete position 0 as begin delete from "
             "dd_tmp_log_values where (dd_log_id=old.id) and (dd_repl_db=old.dd_repl_db); end",
             "alter table dd_tmp_log_values drop constraint fk_dd_tmp_log_values",
             "alter table dd_tmp_log drop constraint pk_dd_tmp_log", "alter table DD_TMP_LOG drop SENDER_DB",
             "alter table DD_TMP_LOG_VALUES drop SENDER_DB",
             "alter table dd_tmp_log add constraint pk_dd_tmp_log primary key (Id, Dd_Repl_Db)",
             "alter table dd_tmp_log_values add constraint fk_dd_tmp_log_values foreign key (Dd_Log_Id, Dd_Repl_Db) "
             "references dd_tmp_log",
             "alter table DD_LOADED_LOG drop constraint pk_dd_loaded_log", "alter table DD_LOADED_LOG drop SENDER_DB",
             "alter table DD_LOADED_LOG add constraint pk_dd_loaded_log primary key (ID, DD_REPL_DB, DD_REPL_KEY, "
             "TABLE_NAME, OPER)",
})
        Exec(b, sql);
    // What an earlier version loaded: operation 1 of A, still waiting, and its record.
    Exec(a, "update T set NAME = 'A1' where ID = 1");
    Exec(a, "update T set NAME = 'A2' where ID = 2");
    Exec(b, "insert into DD_TMP_LOG (ID, TABLE_NAME, OPER, DD_REPL_DB, DD_REPL_KEY) values (1, 'T', 'U', 1, 1)");
    Exec(b, "insert into DD_TMP_LOG_VALUES (DD_LOG_ID, FIELD_NAME, DD_REPL_DB, OLD_VALUE, NEW_VALUE) values "
            "(1, 'NAME', 1, 'n1', 'A1')");
    Exec(b, "insert into DD_LOADED_LOG (ID, DD_REPL_DB, TABLE_NAME, OPER, DD_REPL_KEY) values (1, 1, 'T', 'U', 1)");

    TReplicator in;
    Bind(in, b);
    in.OnJobProgress = [this](TReplicator&, const std::string& text) { progress.push_back(text); };
    std::istringstream file(Export(a, 1));
    ASSERT_TRUE(in.LoadLogTransport(&file)) << in.LastError();
    EXPECT_EQ(in.Outcome().Counts.Skipped, 1);
    EXPECT_EQ(progress[0], "Bringing the temporary log (DD_TMP_LOG) to the current form");
    ASSERT_TRUE(in.ReplicateData()) << in.LastError();
    EXPECT_EQ(Rows(b, kRows), (Strings{"1|A1|1", "2|A2|2", "3|n3|3"}));
    EXPECT_EQ(Rows(b, "select SENDER_DB, ID from DD_LOADED_LOG order by ID"), (Strings{"0|1", "1|2"}));
    EXPECT_EQ(Rows(b, "select count(*) from DD_LOADED_RANGES"), Strings{"0"});
}

// A table's rule goes before its item's; a run's rule before both.
TEST_F(ConflictsTest, ATablesRuleGoesBeforeItsItemsAndARunsBeforeBoth) {
    AToB();
    SetRule(1, "", TConflictRule::Hold);
    SetRule(1, "t", TConflictRule::ReceiverWins);
    EXPECT_EQ(Rows(config, "select REPL_ITEM_ID, coalesce(TABLE_NAME, '-'), CONFLICT_RULE from DD_CONFLICT_RULES "
                           "order by TABLE_NAME"),
              (Strings{"1|-|hold", "1|T|receiver"}));
    const struct {
        TConflictRule run;
        const char* outcome;
    } cases[] = {{TConflictRule::Configured, "RECEIVER_KEPT"}, {TConflictRule::SenderWins, "SENDER_WON"}};
    int n = 0;
    for (const auto& c : cases) {
        auto& a = Work(1, "a" + std::to_string(++n) + ".gdb", 1);
        auto& b = Work(2, "b" + std::to_string(n) + ".gdb", 1);
        Exec(a, "update T set NAME = 'A' where ID = 1");
        Exec(b, "update T set NAME = 'B' where ID = 1");
        Import(b, 1, Export(a, 1), c.run);
        EXPECT_EQ(Rows(b, "select OUTCOME from DD_CONFLICTS"), Strings{c.outcome});
    }
}

// Long texts, blobs and doubles are compared exactly with what the receiver holds, in
// either import: a change past a text's first 255 bytes, a long text where the sender saw
// a short one, and a change of a double are conflicts; an equal blob or double is none.
TEST_F(ConflictsTest, LongTextsBlobsAndDoublesAreComparedExactly) {
    AToB();
    for (const char* sql : {"insert into DD_TABLES values (2, 'L', 1, null)", "insert into DD_FIELDS values (4, 'ID', 2, null, null)",
                            "insert into DD_FIELDS values (5, 'TXT', 2, null, null)",
                            "insert into DD_FIELDS values (6, 'DOC', 2, null, null)",
                            "insert into DD_FIELDS values (7, 'RATE', 2, null, null)"})
        Exec(config, sql);
    moreSchema = {"create table L (ID integer not null primary key, TXT varchar(400), DOC blob sub_type 1, RATE double "
                  "precision)",
                  "insert into L select ID, rpad('', 300, 'x'), rpad('', 5000, 'd'), 0.1 from T where ID <= 4",
                  "update L set TXT = 'short' where ID = 4"};
    const char* const rows = "select ID, char_length(TXT), right(TXT, 1), char_length(DOC), left(DOC, 1), RATE from L order by ID";
    for (const bool onePass : {false, true}) {
        SCOPED_TRACE(onePass ? "one pass" : "load, then apply");
        const std::string tag = onePass ? "1" : "2";
        auto& a = Work(1, "a" + tag + ".gdb", 4);
        auto& b = Work(2, "b" + tag + ".gdb", 4);
        Exec(a, "update L set TXT = rpad('', 300, 'a') where ID = 1");
        Exec(b, "update L set TXT = rpad('', 299, 'x') || 'y' where ID = 1");  // differs past byte 255
        Exec(a, "update L set DOC = rpad('', 5000, 'e'), RATE = 7.25 where ID = 2");
        Exec(b, "update L set TXT = 'mine' where ID = 2");  // a column the sender did not change
        Exec(a, "update L set RATE = 2.5 where ID = 3");
        Exec(b, "update L set RATE = 0.1000000001 where ID = 3");
        Exec(a, "update L set TXT = 'other' where ID = 4");
        Exec(b, "update L set TXT = rpad('', 300, 'z') where ID = 4");  // long where the sender saw a short one
        const TJobOutcome held = Import(b, 1, Export(a, 1), TConflictRule::Hold, onePass);
        EXPECT_EQ(held.Counts.Held, 3);
        EXPECT_EQ(held.Counts.Failed, 0);
        EXPECT_EQ(Rows(b, "select ERR_MESSAGE from DD_TMP_LOG order by DD_REPL_KEY"),
                  (Strings{"L (DD_REPL_DB=1, DD_REPL_KEY=1): held for the operator (conflict 1): the receiver changed TXT",
                           "L (DD_REPL_DB=1, DD_REPL_KEY=3): held for the operator (conflict 2): the receiver changed RATE",
                           "L (DD_REPL_DB=1, DD_REPL_KEY=4): held for the operator (conflict 3): the receiver changed TXT"}));
        EXPECT_EQ(Rows(b, "select RECEIVER_VALUE from DD_CONFLICT_VALUES where CONFLICT_ID = 2 and FIELD_NAME = 'RATE'"),
                  Strings{"0.1000000001"});
        EXPECT_EQ(Rows(b, rows), (Strings{"1|300|y|5000|d|0.1", "2|4|e|5000|e|7.25", "3|300|x|5000|d|0.1000000001",
                                          "4|300|z|5000|d|0.1"}));
    }
}
