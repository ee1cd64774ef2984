// Compare finds exactly the differences planted at a receiver, and its repair file, imported
// the ordinary way, makes the receiver equal.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "engine/Compare.h"
#include "engine/Snapshot.h"
#include "fib/FIBError.h"
#include "tests/engine/TwoSites.h"

using testdb::Exec;
using twosites::Strings;

namespace {

// Both sites get the same ten customers, orders and lines, so a comparison before any change finds
// nothing. The LINES key DOC alternates by parity: i = 1 gives 'D1', i = 2 gives 'D0'.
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

// n bytes repeating pattern.
std::string Repeated(const std::string& pattern, std::size_t n) {
    // Appends whole copies until there are at least n bytes, then cuts back to n. For example,
    // "ab" with n = 5 grows to "ababab" and is cut to "ababa". When n is 0 the loop never runs and
    // the result is empty.
    std::string text;
    while (text.size() < n) text += pattern;
    text.resize(n);
    return text;
}

// Runs sql with its '?' marks set to values, and commits.
void Write(testdb::Connection& c, const std::string& sql, const std::vector<TFIBVariant>& values) {
    // Values are bound by position, so values[0] fills the first '?'. CommitRetaining keeps the
    // connection's transaction open for the statements that follow.
    TFIBQuery q(c.db.get(), c.tr.get());
    q.SetSQL(sql);
    for (std::size_t i = 0; i < values.size(); ++i) q.Param(static_cast<int>(i)).SetValue(values[i]);
    q.ExecQuery();
    c.tr->CommitRetaining();
}

// "table: equal differing missing extra mismatch [columns]" of each table.
Strings Summary(const compare::TComparison& c) {
    // Tables appear in the order the comparison reports them, which is alphabetical in the
    // expectations below. The differing columns come after the five counts.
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
    // By default there is no repair stream and no row listing. An empty table list compares every
    // table of item 1: the first test's summary covers CUSTOMERS, LINES and ORDERS. The sender is
    // Head and the receiver is Branch.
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

    // Each planted change maps to one count. Row 2 differs by NAME, row 50 is extra, order 4 is
    // missing, order 5 differs by CUST_ID, and line D1/1 gets another identity.
    Exec(Branch.Work, "update CUSTOMERS set NAME = 'changed' where ID = 2");
    Exec(Branch.Work, "insert into CUSTOMERS (ID, NAME, CITY) values (50, 'extra', null)");
    Exec(Branch.Work, "delete from ORDERS where ID = 4");
    Exec(Branch.Work, "update ORDERS set CUST_ID = 6 where ID = 5");
    Exec(Branch.Work, "update LINES set DD_REPL_DB = 2, DD_REPL_KEY = 77 where DOC = 'D1' and POS = 1");
    // Changed at the sender rather than the receiver. This row still differs, and it is the one
    // counted as NotExported in CUSTOMERS.
    Exec(Head.Work, "update CUSTOMERS set CITY = 'not sent yet' where ID = 9");

    const auto found = Run(nullptr, {}, 10);
    EXPECT_FALSE(found.Same());
    // CUSTOMERS: the 10 rows leave 8 equal after rows 2 and 9 differ, plus the extra row 50.
    // ORDERS: 8 equal, 1 differing, 1 missing. LINES: 9 equal and 1 identity mismatch.
    EXPECT_EQ(Summary(found), (Strings{"CUSTOMERS: 8 2 0 1 0 NAME CITY", "LINES: 9 0 0 0 1", "ORDERS: 8 1 1 0 0 CUST_ID"}));
    EXPECT_EQ(found.Tables[0].NotExported, 1);
    ASSERT_EQ(found.Tables[1].Rows.size(), 1u);
    EXPECT_EQ(found.Tables[1].Rows[0].KeyText, "DOC=D1, POS=1");
    // Tables[1] is LINES, and ListLimit 10 lets its one mismatched row be listed with the
    // receiver's planted key.
    EXPECT_EQ(found.Tables[1].Rows[0].ReceiverKey, 77);

    std::ostringstream repair;
    const auto written = Run(&repair);
    // 2 differing customers, 1 extra customer, 1 missing order, 1 differing order and 1 identity
    // mismatch give 6 operations.
    EXPECT_EQ(written.RepairOperations, 6);
    Import(repair.str());
    EXPECT_EQ(Waiting(), Strings{});
    EXPECT_TRUE(Run().Same()) << testing::PrintToString(Summary(Run()));
    EXPECT_EQ(twosites::AllRows(Head.Work), twosites::AllRows(Branch.Work));
    // The repair file is applied once.
    Import(repair.str());
    // The second import of the same file loads none of its 6 operations.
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
    // The cases run in order, and the column drop of the last one stays in place. The earlier
    // cases therefore run against an intact receiver.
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
        // Every refused request must leave the repair stream empty.
        EXPECT_EQ(repair.str(), "");
    }
    compare::TRequest request;
    request.Item = 1;
    // One receiver is the sender itself and the other is a fresh database never prepared. Either
    // message is accepted for each.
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
    // No refused request leaves a history row in the configuration.
    EXPECT_EQ(testdb::IntValue(Config, "select count(*) from DD_REPL_HISTORY"), 0);
}

// Values that only the typed value record carries exactly travel exactly in a snapshot and
// in a repair: long texts and blobs, '^' and quotes, NULL apart from '', doubles whose last
// bit matters, a timestamp's ten-thousandths; and compare tells them apart as exactly. The
// branch keeps LINE longer and AMOUNT with another scale: values it holds alike compare equal.
TEST_F(CompareTest, EveryValueIsSeededRepairedAndComparedExactly) {
    SetUpSites(true);
    const std::string create =
        "create table VALS (ID integer not null primary key, TXT blob sub_type 1, BIN blob sub_type 0, "
        "D double precision, TS date, ";
    // The two sites differ only in LINE length and AMOUNT scale, so values both can hold must
    // compare equal.
    Exec(Head.Work, create + "LINE varchar(60), AMOUNT numeric(9,2))");
    Exec(Branch.Work, create + "LINE varchar(300), AMOUNT numeric(9,3))");
    Exec(Config, "insert into DD_TABLES values (4, 'VALS', 1, null)");
    // The seven columns become fields 10 to 16 of table 4.
    int field = 10;
    for (const char* name : {"ID", "TXT", "BIN", "D", "TS", "LINE", "AMOUNT"})
        Exec(Config, "insert into DD_FIELDS values (" + std::to_string(field++) + ", '" + name + "', 4, null, null)");

    // 40000 bytes mixing quotes, '^', separators, two bytes above 0x7F, tab, CR and LF.
    const std::string text = Repeated("O'Br\"^;:? \xC6\xE8\t\r\n", 40000);
    std::string binary(100 * 1024, '\0');
    // 31 is odd, so (i * 31 + 7) mod 256 runs through all 256 byte values in each block of 256.
    for (std::size_t i = 0; i < binary.size(); ++i) binary[i] = static_cast<char>((i * 31 + 7) & 0xFF);
    using V = TFIBVariant;
    using S = std::string;
    const V null{};
    struct Row {
        int id;
        V txt, bin, d, ts, line, amount;
    };
    // Row 2 is all NULL and row 3 holds empty values, keeping NULL apart from ''. 1e-310 is
    // subnormal, -0.0 is signed zero, and the timestamps use ten-thousandths.
    const Row rows[] = {
        {1, text, binary, 0.1 + 0.2, S("2026-01-02 03:04:05.1234"), S("O'Neil \"^\""), S("1.15")},
        {2, null, null, null, null, null, null},
        {3, S(), S(), 1e-310, S("1999-12-31 23:59:59.9999"), S("^"), S("-0.01")},
        {4, S("a^b'c\""), S("\0^\xFF", 3), -0.0, S("2000-01-01 00:00:00.0001"), S(), S("0")},
        {5, text, binary, 1.0 / 3, S("2026-01-02 03:04:05.0001"), S("five"), S("5")},
    };
    for (const Row& r : rows)
        Write(Head.Work, "insert into VALS (ID, TXT, BIN, D, TS, LINE, AMOUNT) values (?, ?, ?, ?, ?, ?, ?)",
              {std::int64_t{r.id}, r.txt, r.bin, r.d, r.ts, r.line, r.amount});
    PrepareBoth();
    // Every cell exactly, AMOUNT at the branch's scale.
    const std::string all =
        "select ID, DD_REPL_DB, DD_REPL_KEY, TXT, BIN, D, TS, LINE, cast(AMOUNT as numeric(9,3)) from VALS order by ID";
    auto Agree = [&](const char* stage) {
        SCOPED_TRACE(stage);
        EXPECT_EQ(Waiting(), Strings{});
        const auto result = Run(nullptr, {"VALS"});
        EXPECT_TRUE(result.Same()) << testing::PrintToString(Summary(result));
        EXPECT_EQ(testdb::ExactRows(Branch.Work, all), testdb::ExactRows(Head.Work, all));
    };

    std::ostringstream seed;
    snapshot::TSnapshotOutcome outcome;
    // A snapshot of item 1 limited to VALS seeds the branch through the ordinary import.
    ASSERT_TRUE(snapshot::CreateSnapshot(*Head.R, &seed, 1, {"VALS"}, outcome)) << Head.R->LastError();
    EXPECT_EQ(outcome.Rows, 5);
    Import(seed.str());
    Agree("seeded");

    // Each planted difference only the exact values show.
    Write(Branch.Work, "update VALS set TXT = ?, D = 0.3 where ID = 1", {text.substr(0, text.size() - 1) + "X"});
    // TS moves back by one ten-thousandth. LINE '^' and TXT '' both become NULL.
    Exec(Branch.Work, "update VALS set TS = '1999-12-31 23:59:59.9998', LINE = null, TXT = null where ID = 3");
    // D goes from -0.0 to 0, BIN's last byte changes, and the new key makes this row the identity
    // mismatch.
    Write(Branch.Work, "update VALS set D = 0, BIN = ?, DD_REPL_KEY = 99 where ID = 4", {std::string("\0^\xFE", 3)});
    Exec(Branch.Work, "delete from VALS where ID = 5");
    Write(Branch.Work, "insert into VALS (ID, BIN) values (6, ?)", {binary});
    const auto found = Run(nullptr, {"VALS"}, 10);
    // Row 2 is the only equal row, rows 1 and 3 differ, row 5 is missing and row 6 is extra.
    EXPECT_EQ(Summary(found), Strings{"VALS: 1 2 1 1 1 D TXT LINE TS"});
    ASSERT_EQ(found.Tables[0].Rows.size(), 5u);
    // Rows are listed by ID, so index 2 is row 4. Its D shows that 0 and -0.0 are told apart.
    EXPECT_EQ(found.Tables[0].Rows[2].Columns, (Strings{"BIN", "D"}));  // the identity mismatch

    std::ostringstream repair;
    // One repair operation is written for each of the five listed rows.
    EXPECT_EQ(Run(&repair, {"VALS"}).RepairOperations, 5);
    Import(repair.str());
    Agree("repaired");
}
