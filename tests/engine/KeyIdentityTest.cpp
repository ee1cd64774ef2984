// Existing rows take identities from their key: two databases that hold the same rows in
// another order, some deleted and inserted again, replicate changes row for row.
#include <gtest/gtest.h>

#include <string>

#include "tests/engine/TwoSites.h"

using testdb::Exec;
using twosites::Strings;

namespace {

// The same rows into both databases, the branch's in reverse order, some of them
// deleted and inserted again, and one customer that only the branch holds.
void FillSameRows(testdb::Connection& head, testdb::Connection& branch) {
    auto customer = [](int i) {
        return "insert into CUSTOMERS values (" + std::to_string(i) + ", 'N" + std::to_string(i) + "', 'C" +
               std::to_string(i % 5) + "')";
    };
    auto order = [](int i) {
        return "insert into ORDERS values (" + std::to_string(i) + ", " + std::to_string(i % 60 + 1) + ", " +
               std::to_string(i) + ")";
    };
    auto line = [](int i) {
        return "insert into LINES values ('D" + std::to_string(i % 6) + "', " + std::to_string(i) + ", " +
               std::to_string(i) + ")";
    };
    for (int i = 1; i <= 60; ++i) Exec(head, customer(i));
    for (int i = 1; i <= 60; ++i) Exec(head, order(i));
    for (int i = 1; i <= 60; ++i) Exec(head, line(i));
    for (int i = 60; i >= 1; --i) Exec(branch, customer(i));
    for (int i = 60; i >= 1; --i) Exec(branch, order(i));
    for (int i = 60; i >= 1; --i) Exec(branch, line(i));
    Exec(branch, "delete from ORDERS where ID between 5 and 14");
    Exec(branch, "delete from LINES where POS between 20 and 29");
    for (int i = 5; i <= 14; ++i) Exec(branch, order(i));
    for (int i = 20; i <= 29; ++i) Exec(branch, line(i));
    Exec(branch, "insert into CUSTOMERS values (500, 'Branch only', 'Here')");
}

}  // namespace

class KeyIdentityTest : public twosites::TwoSitesTest {};

TEST_F(KeyIdentityTest, SameRowsInAnotherOrderReplicateRowForRow) {
    for (const bool keyInFlow : {false, true}) {
        SCOPED_TRACE(keyInFlow ? "key in the flow" : "key not in the flow");
        SetUpSites(keyInFlow, keyInFlow ? "_key" : "");
        FillSameRows(Head.Work, Branch.Work);
        PrepareBoth();
        const std::string branchOnly = testdb::Value(
            Branch.Work, "select DD_REPL_DB || ',' || DD_REPL_KEY || ',' || NAME from CUSTOMERS where ID = 500");
        EXPECT_EQ(branchOnly, "1,500,Branch only");

        // Identities agree before anything travels.
        Strings branchRows = twosites::AllRows(Branch.Work);
        branchRows.erase(std::find(branchRows.begin(), branchRows.end(), "C|1|500|500|Branch only|Here"));
        EXPECT_EQ(twosites::AllRows(Head.Work), branchRows);

        Exec(Head.Work, "update CUSTOMERS set NAME = NAME || '+' where mod(ID, 3) = 0");
        Exec(Head.Work, "update ORDERS set QTY = QTY + 100 where mod(ID, 4) = 0");
        Exec(Head.Work, "update ORDERS set CUST_ID = 8 where ID = 7");
        Exec(Head.Work, "update LINES set QTY = -QTY where mod(POS, 5) = 0");
        Exec(Head.Work, "delete from ORDERS where ID between 50 and 54");
        Exec(Head.Work, "delete from CUSTOMERS where ID between 51 and 54");
        Exec(Head.Work, "delete from LINES where POS between 55 and 59");
        if (keyInFlow) {
            // New rows take identities past the largest key: never an existing row's.
            Exec(Head.Work, "insert into CUSTOMERS (ID, NAME, CITY) values (100, 'New', 'Nowhere')");
            Exec(Head.Work, "insert into ORDERS (ID, CUST_ID, QTY) values (100, 100, 1)");
            Exec(Head.Work, "insert into LINES (DOC, POS, QTY) values ('NEW', 1, 1)");
            EXPECT_EQ(testdb::Value(Head.Work, "select DD_REPL_DB || ',' || DD_REPL_KEY from CUSTOMERS where ID = 100"),
                      "1,61");
        }
        Import(Export());

        EXPECT_EQ(Waiting(), Strings{});
        branchRows = twosites::AllRows(Branch.Work);
        const auto only = std::find(branchRows.begin(), branchRows.end(), "C|1|500|500|Branch only|Here");
        ASSERT_NE(only, branchRows.end()) << "the branch's own row was changed";
        branchRows.erase(only);
        EXPECT_EQ(twosites::AllRows(Head.Work), branchRows);
    }
}

TEST_F(KeyIdentityTest, IdentitiesFollowTheKeyAndTheOperatorIsToldWhereTheyCannot) {
    SetUpSites(false);
    for (const char* sql : {"create table NOKEY (X integer)", "insert into NOKEY values (1)",
                            "create table EMPTY_NOKEY (X integer)",
                            // A unique key of not-null columns serves; one with a nullable column does not.
                            "create table BYUNIQUE (A varchar(5), U integer not null, constraint BYUNIQUE_U unique (U))",
                            "insert into BYUNIQUE values ('x', -7)", "insert into BYUNIQUE values ('y', 40)",
                            "create table NULLABLE (U integer, constraint NULLABLE_U unique (U))",
                            "insert into NULLABLE values (5)"})
        Exec(Head.Work, sql);
    Exec(Head.Work, "insert into LINES values ('B', 2, 0)");
    Exec(Head.Work, "insert into LINES values ('A', 9, 0)");
    Exec(Head.Work, "insert into LINES values ('A', 1, 0)");
    Head.R->PrepareDatabase(1, 1);
    EXPECT_EQ(testdb::Rows(Head.Work, "select U, DD_REPL_DB, DD_REPL_KEY from BYUNIQUE order by U"),
              (Strings{"-7|1|-7", "40|1|40"}));
    EXPECT_EQ(testdb::IntValue(Head.Work, "select gen_id(DD_REPL_GEN_BYUNIQUE, 0) from rdb$database"), 40);
    // A key of several columns numbers the rows in key order.
    EXPECT_EQ(testdb::Rows(Head.Work, "select DOC, POS, DD_REPL_KEY from LINES order by DD_REPL_KEY"),
              (Strings{"A|1|1", "A|9|2", "B|2|3"}));
    EXPECT_EQ(testdb::IntValue(Head.Work, "select gen_id(DD_REPL_GEN_LINES, 0) from rdb$database"), 3);
    // Tables without such a key are named once, with rows only; so are those numbered by key order.
    ASSERT_EQ(Information.size(), 2u);
    EXPECT_NE(Information[0].find("before trusting the changes of NOKEY, NULLABLE"), std::string::npos)
        << Information[0];
    EXPECT_NE(Information[1].find("compare them after preparing both: LINES"), std::string::npos) << Information[1];
}
