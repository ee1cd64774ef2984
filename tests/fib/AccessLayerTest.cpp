// The access layer against real embedded databases.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <thread>

#include "fib/FIBConnect.h"
#include "fib/FIBCreateDatabase.h"
#include "fib/FIBDataSet.h"
#include "fib/FIBError.h"
#include "tests/support/TestDatabases.h"

using testdb::Exec;
using testdb::IntValue;
using testdb::Value;

// Each test gets a newly created database named work.gdb, a connection to it, and an empty table T
// with integer key ID and nullable NAME. NewDatabase throws if the file already exists, as the
// refusal test below relies on.
class AccessLayerTest : public DatabaseTest {
protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        path = NewDatabase("work.gdb");
        c = testdb::OpenConnection(path);
        Exec(c, "create table T (ID integer not null, NAME varchar(20), primary key (ID))");
    }
    // The database path is kept so that tests can open further connections or attachments to the
    // same database, as the lock, reconnect and thread tests do.
    std::string path;
    testdb::Connection c;
};

// The double-quoted text is read as a string literal both in the insert and in the comparison; if
// it were taken as an identifier, the insert would already fail.
TEST_F(AccessLayerTest, DoubleQuotedTextIsAStringLiteral) {
    Exec(c, "insert into T (ID, NAME) values (1, \"double\")");
    EXPECT_EQ(Value(c, "select NAME from T where NAME = \"double\""), "double");
}

// The lookup by "name" also shows that field names match in any letter case.
TEST_F(AccessLayerTest, NullReadsAsEmptyTextAndZero) {
    Exec(c, "insert into T (ID, NAME) values (1, null)");
    TFIBQuery q(c.db.get(), c.tr.get());
    q.SetSQL("select NAME, cast(null as integer) as N from T");
    q.ExecQuery();
    EXPECT_TRUE(q.FieldByName("name").IsNull());
    // The typed readers turn NULL into "" and 0, while IsNull and the variant still report NULL,
    // so only these two can tell NULL from an empty or zero value.
    EXPECT_EQ(q.FieldByName("NAME").AsString(), "");
    EXPECT_EQ(q.FieldByName("N").AsInteger(), 0);
    EXPECT_TRUE(fib::VarIsNull(q.FieldByName("N").AsVariant()));
}

TEST_F(AccessLayerTest, CommitRetainingKeepsAnOpenCursorReadable) {
    for (int i = 1; i <= 3; ++i) Exec(c, "insert into T (ID) values (" + std::to_string(i) + ")");
    TFIBQuery q(c.db.get(), c.tr.get());
    q.SetSQL("select ID from T order by ID");
    q.ExecQuery();
    std::vector<int> ids;
    while (!q.Eof()) {
        ids.push_back(q.FieldByName("ID").AsInteger());
        // CommitRetaining inside the fetch loop must leave the cursor open; if it closed it, the
        // loop would stop after the first row and ids would be {1}.
        c.tr->CommitRetaining();
        q.Next();
    }
    EXPECT_EQ(ids, (std::vector<int>{1, 2, 3}));
}

TEST_F(AccessLayerTest, ACommitThatEndsTheTransactionClosesItsCursors) {
    Exec(c, "insert into T (ID) values (1)");
    TFIBQuery q(c.db.get(), c.tr.get());
    q.SetSQL("select ID from T");
    q.ExecQuery();
    // A full Commit ends the transaction and closes the cursor, but the statement stays prepared,
    // so after StartTransaction it runs again without a new SetSQL.
    c.tr->Commit();
    EXPECT_FALSE(q.Open());
    c.tr->StartTransaction();
    q.ExecQuery();  // still prepared, runs again
    EXPECT_EQ(q.FieldByName("ID").AsInteger(), 1);
}

TEST_F(AccessLayerTest, NamedParametersMatchInAnyLetterCase) {
    TFIBQuery ins(c.db.get(), c.tr.get());
    ins.SetSQL("insert into T (ID, NAME) values (:Id, :Name)");
    ins.ParamByName("ID").SetAsInteger(5);
    ins.ParamByName("name").SetAsString("it's \"quoted\"");
    ins.ExecQuery();
    // The second run reuses the prepared insert; Clear makes NAME NULL for ID 6, which the second
    // lookup below reads back.
    ins.ParamByName("iD").SetAsInteger(6);
    ins.ParamByName("NaMe").Clear();
    ins.ExecQuery();

    TFIBQuery q(c.db.get(), c.tr.get());
    // :WANTED and :wanted are one parameter and the quoted ':not_a_param' is literal text, so the
    // count is 1 and one value fills both places. With 5 only ID 5 matches. With the text "6" only
    // ID 6 matches, and its NAME is NULL.
    q.SetSQL("select NAME from T where ID = :WANTED or ID = :wanted + 100 and NAME = ':not_a_param'");
    EXPECT_EQ(q.ParamCount(), 1);
    q.ParamByName("Wanted").SetAsInteger(5);
    q.ExecQuery();
    EXPECT_EQ(q.FieldByName("NAME").AsString(), "it's \"quoted\"");
    // Close is needed before running again, because ExecQuery on an open query throws, as checked
    // further down.
    q.Close();
    q.ParamByName("WANTED").SetAsString("6");
    q.ExecQuery();
    EXPECT_TRUE(q.FieldByName("NAME").IsNull());
}

TEST_F(AccessLayerTest, ParamCheckOffSendsTheTextUnchanged) {
    Exec(c, "create generator G");
    TFIBQuery q(c.db.get(), c.tr.get());
    // With the check off, ":LogId" in the trigger body is not taken as a parameter, so the text
    // reaches the server as written.
    q.SetParamCheck(false);
    q.SetGoToFirstRecordOnExecute(false);
    const std::string body =
        "create trigger T_BI for T before insert position 0 as\n"
        "declare variable LogId integer;\n"
        "begin\n"
        "  LogId = gen_id(G, 1);\n"
        "  new.NAME = :LogId;\n"
        "end";
    q.SetSQL(body);
    q.ExecQuery();
    c.tr->CommitRetaining();
    // The stored trigger source still holds ":LogId", which shows that nothing was substituted.
    EXPECT_NE(Value(c, "select rdb$trigger_source from rdb$triggers where rdb$trigger_name = 'T_BI'")
                  .find("new.NAME = :LogId;"),
              std::string::npos);
    Exec(c, "insert into T (ID) values (1)");
    // G is freshly created, so the first gen_id(G, 1) gives 1, and the trigger stores it as the
    // text "1".
    EXPECT_EQ(Value(c, "select NAME from T"), "1");
}

TEST_F(AccessLayerTest, ServerErrorCarriesSqlCodeAndText) {
    Exec(c, "insert into T (ID) values (1)");
    TFIBQuery q(c.db.get(), c.tr.get());
    q.SetSQL("insert into T (ID) values (1)");
    // The second insert of ID 1 must fail, and the exception carries both the server's SQL code
    // and its message text.
    try {
        q.ExecQuery();
        FAIL() << "duplicate key accepted";
    } catch (const EFIBInterBaseError& e) {
        EXPECT_EQ(e.SQLCode, -803);
        EXPECT_NE(std::string(e.what()).find("violation of PRIMARY or UNIQUE KEY"), std::string::npos);
    }
}

TEST_F(AccessLayerTest, BadStatementsFailClearlyAndLeaveTheObjectUsable) {
    TFIBQuery q(c.db.get(), c.tr.get());
    const struct {
        const char* sql;
        int sqlCode;
    } cases[] = {
        {"selec ID from T", -104},
        {"select ID from NO_SUCH_TABLE", -204},
        {"select NO_SUCH_COLUMN from T", -206},
    };
    // Each bad statement fails with its own SQL code and leaves the object unprepared. The same
    // object then runs a good statement, so a failure never leaves it stuck.
    for (const auto& bad : cases) {
        q.SetSQL(bad.sql);
        try {
            q.ExecQuery();
            ADD_FAILURE() << bad.sql << " was accepted";
        } catch (const EFIBInterBaseError& e) {
            EXPECT_EQ(e.SQLCode, bad.sqlCode) << bad.sql << ": " << e.what();
        }
        EXPECT_FALSE(q.Prepared());
        q.SetSQL("select count(*) from T");
        q.ExecQuery();
        // The count(*) column comes back under the name COUNT.
        EXPECT_EQ(q.FieldByName("COUNT").AsInteger(), 0);
        q.Close();
    }

    q.SetSQL("select ID from T where ID = :Id");
    // ParamByName throws for an unknown name, while FindParam returns nullptr, so FindParam is the
    // way to probe for a parameter.
    EXPECT_THROW(q.ParamByName("Other"), EFIBError);
    EXPECT_EQ(q.FindParam("Other"), nullptr);
    q.ParamByName("Id").SetAsInteger(1);
    q.ExecQuery();
    EXPECT_THROW(q.FieldByName("NAME"), EFIBError);
    try {
        q.FieldByName("NAME");
    } catch (const EFIBError& e) {
        EXPECT_STREQ(e.what(), "Field \"NAME\" not found.");
    }
    // A failed field lookup does not close the query. It is still open, so running it again throws
    // until Close.
    EXPECT_THROW(q.ExecQuery(), EFIBError);  // still open
    q.Close();
    q.Close();  // harmless
    q.ExecQuery();
    // T is empty in this test, so the lookup of ID 1 returns no row and the query is at Eof at
    // once.
    EXPECT_TRUE(q.Eof());
}

TEST_F(AccessLayerTest, DisconnectingRollsBackWhatWasNotCommitted) {
    TFIBQuery q(c.db.get(), c.tr.get());
    q.SetSQL("insert into T (ID) values (1)");
    q.ExecQuery();
    TFIBQuery open(c.db.get(), c.tr.get());
    open.SetSQL("select ID from T");
    open.ExecQuery();
    // Closing the database with the insert uncommitted ends the transaction, unprepares the
    // statement and closes the open cursor. The count of 0 after reconnecting shows that the
    // insert was rolled back.
    c.db->Close();
    EXPECT_FALSE(c.tr->Active());
    EXPECT_FALSE(q.Prepared());
    EXPECT_FALSE(open.Open());

    c.db->Open();  // reconnects with the parameter lines it holds
    // Reopening does not restart the transaction, so it has to be started explicitly.
    c.tr->StartTransaction();
    EXPECT_EQ(IntValue(c, "select count(*) from T"), 0);
}

TEST_F(AccessLayerTest, WrongDatabaseOrLoginRaisesServerErrors) {
    const std::string missing = (Dir / "missing.gdb").string();
    TFIBDatabase db;
    // A missing file fails on the server side and leaves the object disconnected. The error's code
    // and message name the file.
    EXPECT_THROW(testdb::Connect(db, missing), EFIBInterBaseError);
    EXPECT_FALSE(db.Connected());
    try {
        testdb::Connect(db, missing);
    } catch (const EFIBInterBaseError& e) {
        EXPECT_EQ(e.SQLCode, -902);
        EXPECT_NE(std::string(e.what()).find("missing.gdb"), std::string::npos);
    }
    db.DBParams() = {"user_name=SYSDBA", "no_such_line=1"};
    // An unknown parameter line also fails, as EFIBError, and leaves the object disconnected.
    EXPECT_THROW(db.Open(), EFIBError);
    EXPECT_FALSE(db.Connected());
}

TEST_F(AccessLayerTest, ValuesTravelInWin1251AndCommonTypes) {
    Exec(c, "create table V (S varchar(40), C char(4), D date, F double precision, N numeric(9,2), B blob sub_type 1)");
    TFIBQuery q(c.db.get(), c.tr.get());
    q.SetSQL("insert into V values (:S, :C, :D, :F, :N, :B)");
    const std::string cyrillic = "\xCF\xF0\xE8\xE2\xE5\xF2";  // "Привет" in WIN1251
    q.ParamByName("S").SetAsString(cyrillic);
    q.ParamByName("C").SetAsString("ab");
    q.ParamByName("D").SetAsDateTime(fib::EncodeDateTime(2026, 12, 11, 14, 5, 9));
    q.ParamByName("F").SetAsDouble(1.5);
    q.ParamByName("N").SetAsString("12.34");
    q.ParamByName("B").SetAsString(std::string(70000, 'x'));
    q.ExecQuery();
    q.SetSQL("select * from V");
    q.ExecQuery();
    EXPECT_EQ(q.FieldByName("S").AsString(), cyrillic);
    // A char(4) value reads back padded with blanks to its full width: "ab" becomes "ab  ".
    EXPECT_EQ(q.FieldByName("C").AsString(), "ab  ");
    // The date column keeps the time of day, and the value reads back in year-month-day
    // hour:minute:second form.
    EXPECT_EQ(q.FieldByName("D").AsString(), "2026-12-11 14:05:09");
    EXPECT_EQ(q.FieldByName("F").AsString(), "1.5");
    EXPECT_EQ(q.FieldByName("N").AsString(), "12.34");
    EXPECT_EQ(q.FieldByName("B").AsString().size(), 70000u);
}

TEST_F(AccessLayerTest, CreatingOverAnExistingFileIsRefused) {
    EXPECT_THROW(NewDatabase("work.gdb"), EFIBError);
    // The refused creation leaves the open database in place, and its table T is still readable
    // and empty.
    EXPECT_EQ(IntValue(c, "select count(*) from T"), 0);  // the existing database is untouched
}

// Server errors carry their codes, the call that failed and the statement, and are told
// apart by their codes alone.
TEST_F(AccessLayerTest, ServerErrorsAreClassifiedByTheirCodes) {
    Exec(c, "create table CHILD (ID integer not null primary key, T_ID integer references T (ID), "
            "QTY integer check (QTY > 0))");
    Exec(c, "insert into T (ID, NAME) values (1, 'a')");
    const struct {
        const char* Sql;
        fib::TErrorCategory Category;
        const char* Call;
    } cases[] = {
        {"insert into T (ID) values (1)", fib::TErrorCategory::UniqueViolation, "isc_dsql_execute2"},
        {"insert into CHILD (ID, T_ID) values (1, 7)", fib::TErrorCategory::ForeignKey, "isc_dsql_execute2"},
        {"insert into CHILD (ID, QTY) values (2, 0)", fib::TErrorCategory::CheckConstraint, "isc_dsql_execute2"},
        {"select * from NO_SUCH_TABLE", fib::TErrorCategory::Other, "isc_dsql_prepare"},
    };
    // ErrorCategory sorts these errors by their codes. Call records the API call that failed: the
    // constraint violations fail at execute, the missing table at prepare. The first code in Codes
    // equals IBErrorCode.
    for (const auto& k : cases) {
        try {
            Exec(c, k.Sql);
            ADD_FAILURE() << k.Sql << " was accepted";
        } catch (const EFIBInterBaseError& e) {
            EXPECT_EQ(fib::ErrorCategory(e), k.Category) << k.Sql << ": " << e.what();
            EXPECT_EQ(e.Call, k.Call) << k.Sql;
            EXPECT_EQ(e.Statement, k.Sql);
            EXPECT_LT(e.SQLCode, 0);
            ASSERT_FALSE(e.Codes.empty());
            EXPECT_EQ(e.Codes.front(), e.IBErrorCode);
        }
    }

    // A row another transaction holds.
    auto other = testdb::OpenConnection(path);
    Exec(c, "update T set NAME = 'b' where ID = 1");
    c.tr->CommitRetaining();
    TFIBQuery hold(c.db.get(), c.tr.get());
    hold.SetSQL("update T set NAME = 'c' where ID = 1");
    // hold updates the row without committing, so the row stays locked by c's transaction, and the
    // other connection's update of it must fail as a lock conflict.
    hold.ExecQuery();
    try {
        Exec(other, "update T set NAME = 'd' where ID = 1");
        ADD_FAILURE() << "the held row was updated";
    } catch (const EFIBInterBaseError& e) {
        EXPECT_EQ(fib::ErrorCategory(e), fib::TErrorCategory::LockConflict) << e.what();
    }
    // Rolling back drops the held update and releases the row.
    c.tr->Rollback();
}

// Owners may go in any order: a database or transaction destroyed before the statements and
// datasets that use it leaves them unbound, never dangling, and each object can still be
// destroyed after it. The sanitizer build reports any use of freed memory here.
TEST_F(AccessLayerTest, ObjectsMayBeDestroyedInAnyOrder) {
    for (int i = 1; i <= 3; ++i) Exec(c, "insert into T (ID) values (" + std::to_string(i) + ")");
    enum TObject { kDatabase, kTransaction, kQuery, kDataSet };
    std::vector<TObject> order = {kDatabase, kTransaction, kQuery, kDataSet};
    int orders = 0;
    // Every permutation of the four owners is destroyed in turn, starting from a connected
    // database, a started transaction, a query with an open cursor and an open dataset.
    do {
        auto db = std::make_unique<TFIBDatabase>();
        testdb::Connect(*db, path);
        auto tr = std::make_unique<TFIBTransaction>(db.get());
        tr->StartTransaction();
        auto q = std::make_unique<TFIBQuery>(db.get(), tr.get());
        q->SetSQL("select ID from T order by ID");
        q->ExecQuery();  // an open cursor
        auto ds = std::make_unique<TFIBDataSet>();
        ds->SetDatabase(db.get());
        ds->SetTransaction(tr.get());
        ds->SetSelectSQL("select ID from T order by ID");
        ds->Open();
        for (TObject o : order) {
            switch (o) {
            case kDatabase: db.reset(); break;
            case kTransaction: tr.reset(); break;
            case kQuery:
                // While the database lives, the statement still points to it.
                if (db) {
                    EXPECT_EQ(q->Database(), db.get());
                }
                q.reset();
                break;
            case kDataSet: ds.reset(); break;
            }
            // After each destruction, a surviving statement must have forgotten any owner that is
            // gone, rather than keep a pointer to freed memory.
            if (q && !db) {
                EXPECT_EQ(q->Database(), nullptr) << "a statement forgets its database";
            }
            if (q && !tr) {
                EXPECT_EQ(q->Transaction(), nullptr) << "a statement forgets its transaction";
            }
        }
        ++orders;
    } while (std::next_permutation(order.begin(), order.end()));
    // 4! = 24, so this count confirms that every order ran.
    EXPECT_EQ(orders, 24);
}

TEST_F(AccessLayerTest, AnAttachmentMadeOnAnotherThreadServesTheDatabaseAndDetachesWhenDropped) {
    // Attachments of users besides the fixture's and the counting one.
    const auto others = [&] {
        auto probe = testdb::OpenConnection(path);
        return IntValue(probe, "select count(*) from mon$attachments where mon$system_flag = 0") - 2;
    };
    Exec(c, "insert into T (ID, NAME) values (1, \"one\")");
    fib::TAttachment made;
    // The attachment is made on a separate thread, which is joined before the attachment is used
    // here.
    std::thread([&] { made = fib::Attach(path, fib::LoginParams(testdb::kUser, testdb::kPassword)); })
        .join();
    ASSERT_TRUE(made);
    EXPECT_EQ(others(), 1);
    TFIBDatabase db;
    db.SetDatabaseName(path);
    // Adopt takes the attachment over, which leaves made empty.
    db.Adopt(std::move(made));
    EXPECT_FALSE(made);
    TFIBTransaction tr;
    fib::BindAndStart(db, tr);
    TFIBQuery q(&db, &tr);
    q.SetSQL("select NAME from T where ID = 1");
    q.ExecQuery();
    EXPECT_EQ(q.FieldByName("NAME").AsString(), "one");
    q.Close();
    // A connected database refuses a second attachment; the refused one is detached, as the final
    // count shows.
    EXPECT_THROW(db.Adopt(fib::Attach(path, fib::LoginParams(testdb::kUser, testdb::kPassword))),
                 EFIBError)
        << "a connected database takes no second attachment";
    db.Close();

    // An attachment nobody takes is detached, also the one a connected database refused.
    { const auto dropped = fib::Attach(path, fib::LoginParams(testdb::kUser, testdb::kPassword)); }
    // A count of 0 shows that the adopted attachment was detached by Close, and the refused and
    // dropped ones by their destruction.
    EXPECT_EQ(others(), 0);
}
