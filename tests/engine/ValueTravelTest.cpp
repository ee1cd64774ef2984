// Every value arrives as it left: each column type of a dialect-1 database, with ordinary,
// boundary and hostile values, captured, exported, loaded and applied, and compared cell
// by cell with the sender; and a file written by the earlier exporter imports as before.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <random>
#include <sstream>

#include "engine/CaptureTriggers.h"
#include "engine/LogTransport.h"
#include "engine/Prepare.h"
#include "engine/Replicator.h"
#include "engine/SchemaObjects.h"
#include "fib/FIBQuery.h"
#include "tests/support/SenderReceiver.h"
#include "tests/support/TestDatabases.h"

using testdb::Exec;
using testdb::ExactRows;
using Strings = std::vector<std::string>;

namespace {

const std::filesystem::path kFixtures = std::filesystem::path(__FILE__).parent_path() / "fixtures";

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

Strings Lines(const std::string& text) {
    Strings lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The table of the file written by the earlier exporter (earlier-export.swp), whose
// every column item 1 sends from database 1 to database 2.
const char* const kEarlierTable =
    "create table VALS (ID integer not null primary key, SI smallint, I integer, N92 numeric(9,2), "
    "N184 numeric(18,4), N180 numeric(18,0), F float, D double precision, TS date, BO boolean, C char(10), "
    "VC varchar(40), VW varchar(2000), BT blob sub_type 1, BB blob sub_type 0)";
const char* const kEarlierColumns[] = {"ID", "SI", "I",  "N92", "N184", "N180", "F", "D",
                                       "TS", "BO", "C", "VC", "VW",   "BT",   "BB"};

// Configuration of item 1, database 1 to database 2, one flow sending the given columns of
// one table.
void ConfigureOneTable(testdb::Connection& config, const std::string& table, const Strings& columns) {
    for (const char* sql : {"insert into DD_OBJECTS values (1, 'Sender')", "insert into DD_OBJECTS values (2, 'Receiver')",
                            "insert into DD_REPL_ITEMS values (1, 'Sender to receiver', 1, 2)",
                            "insert into DD_PUBLICATIONS values (1, 'Values')",
                            "insert into DD_SUBSCRIPTIONS values (1, 1, 1)"})
        Exec(config, sql);
    Exec(config, "insert into DD_TABLES values (1, '" + table + "', 1, null)");
    int id = 0;
    for (const auto& column : columns)
        Exec(config, "insert into DD_FIELDS values (" + std::to_string(++id) + ", '" + column + "', 1, null, null)");
}

// A text of n bytes made of the troublesome ones: quotes, '^', control bytes, Cyrillic
// letters (WIN1251), blanks, a semicolon and a colon.
std::string Hostile(std::size_t n) {
    static const std::string pattern = "O'Br\"^\x01\x1F\t\r\n\x7F\xC6\xE8\xE2 ;:?%^^\xFF\xC0";
    std::string text;
    while (text.size() < n) text += pattern;
    text.resize(n);
    return text;
}

// n bytes of every value 0 to 255.
std::string Binary(std::size_t n, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(n, '\0');
    for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>(i < 256 ? i : random() & 0xFF);
    return bytes;
}

std::string WithLastByte(std::string bytes, char last) {
    bytes.back() = last;
    return bytes;
}

// One column of the table and the values its rows take in turn. Consecutive values of a
// list are what an update changes between: each list starts over, so every row is
// updated to a value other than its own.
struct TColumn {
    const char* Name;
    const char* Type;
    std::vector<TFIBVariant> Values;
};

template <class T>
std::vector<TFIBVariant> Values(std::initializer_list<T> values) {
    std::vector<TFIBVariant> list;
    for (const T& v : values) list.emplace_back(v);
    return list;
}

std::vector<TColumn> AllColumns() {
    using S = std::string;
    using I = std::int64_t;
    const double maxDouble = std::numeric_limits<double>::max();
    const S mib = Hostile(1 << 20), binaryMib = Binary(1 << 20, 7);
    std::vector<TFIBVariant> doubles =
        Values({0.1, -0.0, maxDouble, std::numeric_limits<double>::denorm_min(), -maxDouble, 0.30000000000000004,
                std::numeric_limits<double>::min(), 2.225073858507201e-308, 1e-300});
    for (int i = 1; doubles.size() < 40; ++i) doubles.emplace_back(i / 7.0);
    return {
        {"SI", "smallint", Values<I>({0, -32768, 32767, 1})},
        {"I", "integer", Values<I>({-2147483647 - 1, 2147483647, 0})},
        {"N42", "numeric(4,2)", Values<S>({"-99.99", "99.99", "0.01", "-0.01"})},
        {"N92", "numeric(9,2)", Values<S>({"-9999999.99", "0.01", "1234567.89"})},
        {"N184", "numeric(18,4)", Values({1234.5678, -0.0001, 0.30000000000000004, 99999999999999.9999, -0.0})},
        {"N180", "numeric(18,0)", Values({9223372036854774784.0, -9223372036854774784.0, 0.0, 123456789012345680.0})},
        {"F", "float",
         Values({0.1, -0.0, 3.4028234663852886e38, 1.401298464324817e-45, 1.1754942106924411e-38, -1.5, 16777217.0})},
        {"D", "double precision", doubles},
        {"TS", "date",
         Values<S>({"2026-01-02 03:04:05.1234", "0001-01-01 00:00:00.0001", "9999-12-31 23:59:59.9999",
                    "2000-02-29 12:00:00.5"})},
        {"BO", "boolean", Values<S>({"TRUE", "FALSE"})},
        {"C", "char(10)", Values<S>({"", "abc", Hostile(10), " "})},
        {"VC", "varchar(40)",
         Values<S>({"", "a", Hostile(40), "trail  ", "trail", " ", "null", "^", "'", "\"", "\x01\x02\x1F\x7F",
                    S("a\0b", 3)})},
        {"V255", "varchar(255)", Values<S>({S(255, 'x'), Hostile(255), "^^", ""})},
        {"V256", "varchar(256)", Values<S>({Hostile(256), S(256, 'y'), "short", S(255, 'z')})},
        {"VW", "varchar(4000)", Values<S>({Hostile(4000), S(4000, 'w'), "", "short ", "short"})},
        {"CW", "char(300)", Values<S>({Hostile(300), "x", ""})},
        {"OC", "char(8) character set octets",
         Values<S>({S(8, '\0'), S("\xFF\0^\x01" "abc\x98", 8), "12345678", ""})},
        {"BT", "blob sub_type 1",
         Values<S>({"", "x", Hostile(64 << 10), mib, WithLastByte(mib, 'Z'), "trail  ", "trail", "^"})},
        {"BB", "blob sub_type 0",
         Values<S>({"", S(1, '\0'), Binary(64 << 10, 3), binaryMib, WithLastByte(binaryMib, '\x5E'),
                    S("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16), "\x98"})},
    };
}

constexpr int kRows = 40;      // rows with values
constexpr int kNullRows = 4;   // rows kRows + 1 ... inserted with NULL in every column

}  // namespace

class EarlierExportTest : public SenderReceiverTest {
protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        SetUpSides(
            [](testdb::Connection& c) {
                ConfigureOneTable(c, "VALS", Strings(std::begin(kEarlierColumns), std::end(kEarlierColumns)));
            },
            {kEarlierTable});
    }

    // Turns a prepared database into one that the earlier version prepared: value logs
    // without the typed columns, and every field captured as text.
    static void AsPreparedEarlier(TReplicator& r) {
        capture::DropInsertLogTriggers(r);
        capture::DropUpdateLogTriggers(r);
        capture::DropDeleteLogTriggers(r);
        for (const char* table : {"DD_LOG_VALUES", "DD_TMP_LOG_VALUES"})
            work::Execute(r, std::string("alter table ") + table +
                                     " drop OLD_BLOB, drop NEW_BLOB, drop OLD_DOUBLE, drop NEW_DOUBLE");
        std::vector<TCaptureField> fields;
        for (const char* column : kEarlierColumns) fields.push_back({column, "", ""});
        for (const auto& trigger : triggertext::InsertLogTriggers("VALS", fields)) work::Execute(r, trigger.Text);
        for (const auto& trigger : triggertext::UpdateLogTriggers("VALS", fields)) work::Execute(r, trigger.Text);
        work::Execute(r, triggertext::DeleteLogTriggerText("VALS"));
        work::Commit(r);
    }

    std::string Export() {
        std::ostringstream file;
        EXPECT_TRUE(out.CreateLogTransport(&file, 1, -1)) << out.LastError();
        return file.str();
    }

};

class ValueTravelTest : public SenderReceiverTest {
protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        columns = AllColumns();
        std::string table = "create table ALLTYPES (ID integer not null primary key";
        Strings names = {"ID"};
        for (const auto& c : columns) {
            table += std::string(", ") + c.Name + " " + c.Type;
            names.push_back(c.Name);
        }
        table += ")";
        SetUpSides([&](testdb::Connection& c) { ConfigureOneTable(c, "ALLTYPES", names); }, {table});
    }

    // Row id takes value number k of every column (NULL for k < 0) through parameters, as
    // the users' programs write them.
    void Write(const std::string& statement, int id, int k) {
        TFIBQuery q(sender.db.get(), sender.tr.get());
        q.SetSQL(statement);
        q.ParamByName("ID").SetAsInteger(id);
        for (const auto& c : columns)
            q.ParamByName(c.Name).SetValue(k < 0 ? TFIBVariant{} : c.Values[static_cast<std::size_t>(k) % c.Values.size()]);
        q.ExecQuery();
        sender.tr->CommitRetaining();
    }
    void Insert(int id, int k) {
        std::string names = "ID", marks = ":ID";
        for (const auto& c : columns) {
            names += std::string(", ") + c.Name;
            marks += std::string(", :") + c.Name;
        }
        Write("insert into ALLTYPES (" + names + ") values (" + marks + ")", id, k);
    }
    void Update(int id, int k) {
        std::string sets;
        for (const auto& c : columns) sets += std::string(sets.empty() ? "" : ", ") + c.Name + " = :" + c.Name;
        Write("update ALLTYPES set " + sets + " where ID = :ID", id, k);
    }

    // Exports what is new, imports it, and compares every cell of the two tables.
    void Travel(const char* stage) {
        SCOPED_TRACE(stage);
        std::ostringstream file;
        ASSERT_TRUE(out.CreateLogTransport(&file, 1, -1)) << out.LastError();
        std::istringstream loaded(file.str());
        ASSERT_TRUE(in.LoadLogTransport(&loaded)) << in.LastError();
        ASSERT_TRUE(in.ReplicateData()) << in.LastError();
        EXPECT_EQ(testdb::IntValue(receiver, "select count(*) from DD_TMP_LOG"), 0)
            << testdb::Value(receiver, "select first 1 ERR_MESSAGE from DD_TMP_LOG");
        const char* all = "select * from ALLTYPES order by ID";
        const Strings want = ExactRows(sender, all), got = ExactRows(receiver, all);
        ASSERT_EQ(got.size(), want.size());
        for (std::size_t row = 0; row < want.size(); ++row) EXPECT_EQ(got[row], want[row]);
    }

    std::vector<TColumn> columns;
};

TEST_F(ValueTravelTest, EveryColumnTypeArrivesExactlyThroughInsertUpdateAndDelete) {
    for (int id = 1; id <= kRows; ++id) Insert(id, id - 1);
    for (int id = kRows + 1; id <= kRows + kNullRows; ++id) Insert(id, -1);
    Travel("inserts");
    for (int id = 1; id <= kRows; ++id) Update(id, id);
    Travel("updates to other values");
    for (int id = 1; id <= kNullRows; ++id) Update(id, -1);
    for (int id = kRows + 1; id <= kRows + kNullRows; ++id) Update(id, id);
    Travel("updates to and from NULL");
    Exec(sender, "delete from ALLTYPES where ID between 5 and 8 or ID = " + std::to_string(kRows + 1));
    Travel("deletes");
    EXPECT_EQ(testdb::IntValue(receiver, "select count(*) from ALLTYPES"), kRows + kNullRows - 5);
}

// The earlier exporter wrote this file from inserts, updates (to other values and to NULL)
// and a delete of ordinary values of every column type; the rows are what the earlier
// import made of it.
TEST_F(EarlierExportTest, AFileOfTheEarlierExporterImportsAsBefore) {
    std::istringstream file(ReadFile(kFixtures / "earlier-export.swp"));
    ASSERT_TRUE(in.LoadLogTransport(&file)) << in.LastError();
    ASSERT_TRUE(in.ReplicateData()) << in.LastError();
    EXPECT_EQ(ExactRows(receiver, "select * from VALS order by ID"),
              Lines(ReadFile(kFixtures / "earlier-export.rows")));
    EXPECT_EQ(testdb::IntValue(receiver, "select count(*) from DD_TMP_LOG"), 0);
}

// A database prepared by the earlier version keeps capturing with its triggers and
// exporting, and takes plain files; a file with typed values it cannot hold is refused
// before anything is loaded.
TEST_F(EarlierExportTest, ADatabasePreparedEarlierKeepsWorkingWithItsTriggers) {
    AsPreparedEarlier(out);
    AsPreparedEarlier(in);
    Exec(sender, "insert into VALS (ID, I, D, VC, BT) values (1, 5, 0.25, 'O''Brien', 'text')");
    Exec(sender, "update VALS set I = 6, VC = 'changed' where ID = 1");
    Exec(sender, "insert into VALS (ID, VC) values (2, 'gone')");
    Exec(sender, "delete from VALS where ID = 2");
    const std::string plain = Export();
    std::istringstream check(plain);
    bool typedValues = true;
    logtransport::Check(check, &typedValues);
    EXPECT_FALSE(typedValues);
    std::istringstream loaded(plain);
    ASSERT_TRUE(in.LoadLogTransport(&loaded)) << in.LastError();
    ASSERT_TRUE(in.ReplicateData()) << in.LastError();
    const char* all = "select * from VALS order by ID";
    EXPECT_EQ(ExactRows(receiver, all), ExactRows(sender, all));

    Exec(sender, "update VALS set VC = '' where ID = 1");
    std::istringstream typed(Export());
    EXPECT_FALSE(in.LoadLogTransport(&typed));
    EXPECT_NE(in.LastError().find("prepared by an earlier version, cannot hold; nothing was loaded"), std::string::npos)
        << in.LastError();
    EXPECT_EQ(testdb::IntValue(receiver, "select count(*) from DD_TMP_LOG"), 0);
}

// Prepared again, a database of the earlier version gets this version's value columns and
// triggers in place, keeps what it captured, and sends what the earlier form could not.
TEST_F(EarlierExportTest, ADatabasePreparedEarlierIsRefreshedInPlace) {
    AsPreparedEarlier(out);
    AsPreparedEarlier(in);
    Exec(sender, "insert into VALS (ID, VC) values (1, 'before')");
    EXPECT_FALSE(prepare::CaptureProblems(out).empty());
    out.PrepareDatabase(1, 1);
    in.PrepareDatabase(2, 1);
    EXPECT_EQ(prepare::CaptureProblems(out), Strings{});
    Exec(sender, "update VALS set VC = '', D = 0.1 where ID = 1");
    std::istringstream file(Export());
    ASSERT_TRUE(in.LoadLogTransport(&file)) << in.LastError();
    ASSERT_TRUE(in.ReplicateData()) << in.LastError();
    const char* all = "select * from VALS order by ID";
    EXPECT_EQ(ExactRows(receiver, all), ExactRows(sender, all));
}
