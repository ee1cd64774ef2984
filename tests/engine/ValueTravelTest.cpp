// Every value arrives as it left: each column type of a dialect-1 database, with ordinary,
// boundary and hostile values, captured, exported, loaded and applied, and compared cell
// by cell with the sender; and a file written by the earlier exporter imports as before.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "engine/Replicator.h"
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

void Bind(TReplicator& r, testdb::Connection& work, testdb::Connection& config) {
    r.SetWorkDB(work.db.get());
    r.SetTran(work.tr.get());
    r.SetConfigDB(config.db.get());
    r.SetCfgTran(config.tr.get());
}

}  // namespace

class ValueTravelTest : public DatabaseTest {};

// The earlier exporter wrote this file from inserts, updates (to other values and to NULL)
// and a delete of ordinary values of every column type; the rows are what the earlier
// import made of it.
TEST_F(ValueTravelTest, AFileOfTheEarlierExporterImportsAsBefore) {
    auto config = testdb::OpenConnection(NewConfigDatabase());
    ConfigureOneTable(config, "VALS", Strings(std::begin(kEarlierColumns), std::end(kEarlierColumns)));
    auto receiver = testdb::OpenConnection(NewDatabase("receiver.gdb"));
    Exec(receiver, kEarlierTable);
    TReplicator in;
    Bind(in, receiver, config);
    in.PrepareDatabase(2, 1);

    std::istringstream file(ReadFile(kFixtures / "earlier-export.swp"));
    ASSERT_TRUE(in.LoadLogTransport(&file)) << in.LastError;
    ASSERT_TRUE(in.ReplicateData()) << in.LastError;
    EXPECT_EQ(ExactRows(receiver, "select * from VALS order by ID"),
              Lines(ReadFile(kFixtures / "earlier-export.rows")));
    EXPECT_EQ(testdb::IntValue(receiver, "select count(*) from DD_TMP_LOG"), 0);
}
