// Compare finds exactly the differences planted at a receiver, and its repair file, imported
// the ordinary way, makes the receiver equal.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "engine/Compare.h"
#include "fib/FIBError.h"
#include "tests/engine/TwoSites.h"

using testdb::Exec;
using twosites::Strings;

namespace {

void FillAlike(testdb::Connection& c) {
    for (int i = 1; i <= 10; ++i) {
        const std::string n = std::to_string(i);
        Exec(c, "insert into CUSTOMERS values (" + n + ", 'N" + n + "', 'C')");
    }
    for (int i = 1; i <= 10; ++i) {
        const std::string n = std::to_string(i);
        Exec(c, "insert into ORDERS values (" + n + ", " + n + ", " + n + ")");
        Exec(c, "insert into LINES values ('D" + std::to_string(i % 2) + "', " + n + ", " + n + ")");
    }
}

// "table: equal differing missing extra mismatch [columns]" of each table.
Strings Summary(const compare::TComparison& c) {
    Strings lines;
    for (const auto& t : c.Tables) {
        std::string line = t.Table + ": " + std::to_string(t.Equal) + " " + std::to_string(t.Differing) + " " +
                           std::to_string(t.Missing) + " " + std::to_string(t.Extra) + " " +
                           std::to_string(t.IdentityMismatch);
        for (const auto& column : t.DifferingColumns) line += " " + column;
        lines.push_back(line);
    }
    return lines;
}

}  // namespace

class CompareTest : public twosites::TwoSitesTest {
protected:
    compare::TComparison Run(std::ostream* repair = nullptr, Strings tables = {}, std::size_t list = 0) {
        compare::TRequest request;
        request.Item = 1;
        request.Tables = tables;
        request.ListLimit = list;
        request.Repair = repair;
        return compare::Compare({Head.Work.db.get(), Branch.Work.db.get(), Config.db.get(), Config.tr.get()}, request);
    }
};

TEST_F(CompareTest, FindsThePlantedDifferencesAndItsRepairMakesTheReceiverEqual) {
    SetUpSites(true);
    FillAlike(Head.Work);
    FillAlike(Branch.Work);
    PrepareBoth();
    EXPECT_TRUE(Run().Same());

    Exec(Branch.Work, "update CUSTOMERS set NAME = 'changed' where ID = 2");
    Exec(Branch.Work, "insert into CUSTOMERS (ID, NAME, CITY) values (50, 'extra', null)");
    Exec(Branch.Work, "delete from ORDERS where ID = 4");
    Exec(Branch.Work, "update ORDERS set CUST_ID = 6 where ID = 5");
    Exec(Branch.Work, "update LINES set DD_REPL_DB = 2, DD_REPL_KEY = 77 where DOC = 'D1' and POS = 1");
    Exec(Head.Work, "update CUSTOMERS set CITY = 'not sent yet' where ID = 9");

    const auto found = Run(nullptr, {}, 10);
    EXPECT_FALSE(found.Same());
    EXPECT_EQ(Summary(found), (Strings{"CUSTOMERS: 8 2 0 1 0 NAME CITY", "LINES: 9 0 0 0 1", "ORDERS: 8 1 1 0 0 CUST_ID"}));
    EXPECT_EQ(found.Tables[0].NotExported, 1);
    ASSERT_EQ(found.Tables[1].Rows.size(), 1u);
    EXPECT_EQ(found.Tables[1].Rows[0].KeyText, "DOC=D1, POS=1");
    EXPECT_EQ(found.Tables[1].Rows[0].ReceiverKey, 77);

    std::ostringstream repair;
    const auto written = Run(&repair);
    EXPECT_EQ(written.RepairOperations, 6);
    Import(repair.str());
    EXPECT_EQ(Waiting(), Strings{});
    EXPECT_TRUE(Run().Same()) << testing::PrintToString(Summary(Run()));
    EXPECT_EQ(twosites::AllRows(Head.Work), twosites::AllRows(Branch.Work));
    // The repair file is applied once.
    Import(repair.str());
    EXPECT_EQ(LoadSkipped, 6);
}

TEST_F(CompareTest, BadRequestsAreRefusedBeforeAnythingIsWritten) {
    SetUpSites(true);
    PrepareBoth();
    struct Case {
        std::function<void()> plant;
        Strings tables;
        int item;
        std::string message;
    };
    auto unprepared = testdb::OpenConnection(NewDatabase("plain.gdb"));
    const Case cases[] = {
        {[] {}, {}, 9, "Replication item 9 does not exist"},
        {[] {}, {"NOPE"}, 1, "Table NOPE is not sent by replication item 1"},
        {[&] { Exec(Branch.Work, "alter table CUSTOMERS drop CITY"); }, {}, 1,
         "Table CUSTOMERS at the receiver"},
    };
    for (const auto& c : cases) {
        c.plant();
        std::ostringstream repair;
        compare::TRequest request;
        request.Item = c.item;
        request.Tables = c.tables;
        request.Repair = &repair;
        try {
            compare::Compare({Head.Work.db.get(), Branch.Work.db.get(), Config.db.get(), Config.tr.get()}, request);
            ADD_FAILURE() << "no error for " << c.message;
        } catch (const EFIBError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
        EXPECT_EQ(repair.str(), "");
    }
    compare::TRequest request;
    request.Item = 1;
    for (auto* receiver : {Head.Work.db.get(), unprepared.db.get()}) {
        try {
            compare::Compare({Head.Work.db.get(), receiver, Config.db.get(), Config.tr.get()}, request);
            ADD_FAILURE() << "no error";
        } catch (const EFIBError& e) {
            const std::string text = e.what();
            EXPECT_TRUE(text.find("The receiver is the sender") != std::string::npos ||
                        text.find("is not prepared for replication") != std::string::npos)
                << text;
        }
    }
    EXPECT_EQ(testdb::IntValue(Config, "select count(*) from DD_REPL_HISTORY"), 0);
}
