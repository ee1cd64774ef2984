// Changing what a sender sends while replication goes on: the sender's capture is refreshed
// in place, and the receiver ends equal to it.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "engine/Compare.h"
#include "engine/Snapshot.h"
#include "tests/engine/TwoSites.h"

using testdb::Exec;
using twosites::Strings;

// Adds two helpers to the two-site fixture: a comparison of head and branch for item 1, and a
// snapshot that goes straight into the branch.
class RefreshTest : public twosites::TwoSitesTest {
protected:
    // Asks the comparison engine about item 1, with the head and branch work databases and the
    // configuration database with its transaction, and returns what its result's Same() reports.
    bool Same() {
        compare::TRequest request;
        request.Item = 1;
        return compare::Compare({Head.Work.db.get(), Branch.Work.db.get(), Config.db.get(), Config.tr.get()}, request)
            .Same();
    }
    // Writes a snapshot of the named tables of item 1 from the head into memory, then feeds those
    // bytes to the branch through the fixture's Import. The ASSERT returns from this void helper
    // on failure, so Import is skipped when the snapshot fails.
    void Snapshot(const Strings& tables) {
        std::ostringstream file;
        snapshot::TSnapshotOutcome outcome;
        ASSERT_TRUE(snapshot::CreateSnapshot(*Head.R, &file, 1, tables, outcome)) << Head.R->LastError();
        Import(file.str());
    }
};

// Both sites gain the PHONE column and the PRODUCTS table before they are prepared, but the
// configuration names neither until after real changes have been captured and exported.
TEST_F(RefreshTest, AFlowThatGainsAColumnAndATableGoesOnAfterTheSenderIsRefreshed) {
    SetUpSites(true);
    for (auto* site : {&Head, &Branch}) {
        // The schema change is made on both sites, so the branch has the column and table to
        // receive into once they are configured.
        Exec(site->Work, "alter table CUSTOMERS add PHONE varchar(20)");
        Exec(site->Work, "create table PRODUCTS (ID integer not null primary key, TITLE varchar(20))");
    }
    // Prepared while the configuration still lacks PHONE and PRODUCTS, so the capture at this
    // point does not send them.
    PrepareBoth();
    Exec(Head.Work, "insert into CUSTOMERS (ID, NAME, CITY, PHONE) values (1, 'Ann', 'Oslo', '111')");
    Exec(Head.Work, "insert into PRODUCTS (ID, TITLE) values (1, 'Pen')");
    // This first export carries only the configured columns; the PHONE value '111' and the product
    // 'Pen' stay at the head.
    Import(Export());
    // Changes captured before the refresh, not exported yet.
    Exec(Head.Work, "update CUSTOMERS set NAME = 'Anna' where ID = 1");
    Exec(Head.Work, "insert into ORDERS (ID, CUST_ID, QTY) values (1, 1, 5)");
    // The identities and the log size are taken before the refresh, to show that preparing again
    // neither renumbers rows nor touches operations that are waiting to be exported.
    const Strings identities = testdb::Rows(Head.Work, "select ID, DD_REPL_DB, DD_REPL_KEY from CUSTOMERS");
    const long long logged = testdb::IntValue(Head.Work, "select count(*) from DD_LOG");

    // Field 20 adds PHONE to table 1 (CUSTOMERS); table 4 puts PRODUCTS in flow 1, with fields 21
    // and 22 for its columns.
    for (const char* sql : {"insert into DD_FIELDS values (20, 'PHONE', 1, null, null)",
                            "insert into DD_TABLES values (4, 'PRODUCTS', 1, null)",
                            "insert into DD_FIELDS values (21, 'ID', 4, null, null)",
                            "insert into DD_FIELDS values (22, 'TITLE', 4, null, null)"})
        Exec(Config, sql);
    // Preparing the head again refreshes its capture in place; the checks that follow pin that
    // existing rows and the log survive it.
    Head.R->PrepareDatabase(1, 1);
    EXPECT_EQ(testdb::Rows(Head.Work, "select ID, DD_REPL_DB, DD_REPL_KEY from CUSTOMERS"), identities);
    EXPECT_EQ(testdb::IntValue(Head.Work, "select count(*) from DD_LOG"), logged);
    // The refresh reports through the information callback; its latest text lists the newly
    // configured columns whose current values the branch does not yet hold.
    ASSERT_FALSE(Information.empty());
    EXPECT_NE(Information.back().find("CUSTOMERS.PHONE, PRODUCTS.ID, PRODUCTS.TITLE have not travelled"),
              std::string::npos)
        << Information.back();

    Import(Export());  // the operations captured before the refresh travel as usual
    EXPECT_EQ(testdb::Value(Branch.Work, "select NAME from CUSTOMERS where ID = 1"), "Anna");
    // PHONE '111' and product 1 were written before they were configured, so no operation carries
    // them and the sites still differ.
    EXPECT_FALSE(Same()) << "the current values of the new column and table have not travelled";
    // The snapshot of both tables brings the branch the current values that the log never held.
    Snapshot({"CUSTOMERS", "PRODUCTS"});
    // These changes are captured by the refreshed triggers, so PHONE and PRODUCTS now travel
    // through the ordinary export.
    Exec(Head.Work, "update CUSTOMERS set PHONE = '222' where ID = 1");
    Exec(Head.Work, "insert into PRODUCTS (ID, TITLE) values (2, 'Ink')");
    Exec(Head.Work, "delete from PRODUCTS where ID = 1");
    Import(Export());
    EXPECT_TRUE(Waiting().empty());
    EXPECT_TRUE(Same());
    // PHONE '222' arrives by update, and product 1 is gone while product 2 has arrived, so only
    // "2|Ink" remains.
    EXPECT_EQ(testdb::Rows(Branch.Work, "select ID, PHONE from CUSTOMERS"), (Strings{"1|222"}));
    EXPECT_EQ(testdb::Rows(Branch.Work, "select ID, TITLE from PRODUCTS"), (Strings{"2|Ink"}));
}

// 250 configured columns with names of 31 characters prepare and replicate.
TEST_F(RefreshTest, ATableOf250ConfiguredColumnsReplicates) {
    // WIDE is configured as table 4 in flow 1, its key as field 20, and each of its 250 columns as
    // fields 101 to 350.
    SetUpSites(true);
    Exec(Config, "insert into DD_TABLES values (4, 'WIDE', 1, null)");
    Exec(Config, "insert into DD_FIELDS values (20, 'ID', 4, null, null)");
    std::string definitions, sets;
    for (int i = 1; i <= 250; ++i) {
        // Each name is "C", the number and "_" padded with Q to 31 characters: for 250 that is
        // "C250_" followed by 26 Q.
        std::string name = "C" + std::to_string(i) + "_";
        name.resize(31, 'Q');
        // Odd columns are integers and even ones varchar(12), so both numeric and text values go
        // through the wide statements.
        definitions += ", " + name + (i % 2 ? " integer" : " varchar(12)");
        // Odd columns are set to ID plus their number and even ones to 'v' and their number, so in
        // row 1 C1 becomes 2 and C250 becomes 'v250'.
        sets += std::string(sets.empty() ? "" : ", ") + name + " = " + (i % 2 ? "ID + " + std::to_string(i) : "'v" + std::to_string(i) + "'");
        Exec(Config, "insert into DD_FIELDS values (" + std::to_string(100 + i) + ", '" + name + "', 4, null, null)");
    }
    // The same table is created on both sites before preparation, so the receiver has every column
    // the update names.
    for (auto* site : {&Head, &Branch}) Exec(site->Work, "create table WIDE (ID integer not null primary key" + definitions + ")");
    PrepareBoth();
    Exec(Head.Work, "insert into WIDE (ID) values (1)");
    Exec(Head.Work, "insert into WIDE (ID) values (2)");
    // A single update sets all 250 columns at once, so the captured operation carries 250 values
    // with long names.
    Exec(Head.Work, "update WIDE set " + sets + " where ID = 1");
    Import(Export());
    EXPECT_TRUE(Waiting().empty());
    EXPECT_TRUE(Same());
    // Reads the last column by its full 31-character name, which shows the longest name and the
    // last value arrived.
    EXPECT_EQ(testdb::Value(Branch.Work, "select C250_QQQQQQQQQQQQQQQQQQQQQQQQQQ from WIDE where ID = 1"), "v250");
}
