// The configuration script installs exactly the tables and generators the system expects.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "fib/FIBError.h"
#include "schema/ConfigSchema.h"
#include "schema/ShippedFile.h"
#include "tests/support/TestDatabases.h"

namespace {

// Collects the first column of every row with trailing blanks cut off, because the system tables
// pad names with blanks: "DD_TABLES   " becomes "DD_TABLES". An all-blank name becomes "", since
// npos + 1 wraps to 0.
std::set<std::string> Names(testdb::Connection& c, const std::string& sql) {
    std::set<std::string> names;
    TFIBQuery q(c.db.get(), c.tr.get());
    q.SetSQL(sql);
    for (q.ExecQuery(); !q.Eof(); q.Next()) {
        std::string name = q.Fields(0).AsString();
        names.insert(name.substr(0, name.find_last_not_of(' ') + 1));
    }
    return names;
}

}  // namespace

class ConfigSchemaTest : public DatabaseTest {};

// Comparing sets makes the check exact, so any extra or missing table or generator fails it.
// system_flag = 0 leaves out the server's own objects.
TEST_F(ConfigSchemaTest, CreatesExactlyTheConfigurationTablesAndGenerators) {
    auto c = testdb::OpenConnection(NewConfigDatabase());
    EXPECT_EQ(Names(c, "select rdb$relation_name from rdb$relations where rdb$system_flag = 0"),
              (std::set<std::string>{"DD_OBJECTS", "DD_REPL_ITEMS", "DD_PUBLICATIONS", "DD_SUBSCRIPTIONS",
                                     "DD_TABLES", "DD_FIELDS", "DD_REPL_CONDITIONS", "DD_REPL_HISTORY",
                                     "DD_CONFLICT_RULES", "DD_REPL_GENERATORS"}));
    EXPECT_EQ(Names(c, "select rdb$generator_name from rdb$generators where rdb$system_flag = 0"),
              (std::set<std::string>{"GEN_DD_REPL_ITEMS_KOD", "GEN_DD_SUBSCRIPTIONS_KOD", "GEN_PUBLICATIONS_KOD",
                                     "GEN_DD_TABLES_KOD", "GEN_DD_FIELDS_KOD", "GEN_DD_REPL_CONDITIONS_KOD",
                                     "GEN_DD_REPL_HISTORY_KOD", "GEN_DD_REPL_GENERATORS_KOD"}));
    // Dialect 1: the history takes a date-time text in double quotes; keys come from generators.
    testdb::Exec(c, "insert into DD_OBJECTS (ID, NAME) values (1, \"Head office\")");
    testdb::Exec(c, "insert into DD_REPL_ITEMS (ID, DESCR, PUBLISHER_ID, SUBSCRIBER_ID) values (1, \"x\", 1, 1)");
    // The mixed-case generator name works because unquoted identifiers are folded to upper case.
    // The date-time text is in double quotes, which dialect 1 reads as a string.
    testdb::Exec(c, "insert into DD_REPL_HISTORY (ID, BEG_LOG_ID, END_LOG_ID, REPL_DATE, REPL_ITEM_ID) values "
                    "(gen_id(Gen_dd_Repl_History_Kod, 1), 1, 5, \"2026-12-11 14:05:09\", 1)");
    EXPECT_EQ(testdb::IntValue(c, "select END_LOG_ID from DD_REPL_HISTORY"), 5);
    // A required column refuses NULL.
    EXPECT_THROW(testdb::Exec(c, "insert into DD_OBJECTS (ID) values (2)"), EFIBInterBaseError);
}

// The refused creation must leave the existing file as it was, and its unchanged size checks that
// it was not overwritten.
TEST_F(ConfigSchemaTest, RefusesAPathThatHoldsAFile) {
    const std::string path = NewConfigDatabase();
    const auto size = std::filesystem::file_size(path);
    EXPECT_THROW(configschema::CreateDatabase(path, testdb::kUser, testdb::kPassword, false), EFIBError);
    EXPECT_EQ(std::filesystem::file_size(path), size);
}

// A program in a build folder finds the database beside it; an installed one (no Db/
// beside it) the one under share/quillon; with neither, the name beside it is given.
TEST_F(ConfigSchemaTest, DefaultDatabaseBesideTheProgramElseTheInstalledOne) {
    const auto bin = Dir / "prefix" / "bin";
    const auto installed = Dir / "prefix" / "share" / "quillon" / "replcfg.gdb";
    std::filesystem::create_directories(bin);
    // With neither file present, the path beside the program is returned even though no file
    // exists there.
    EXPECT_EQ(shipped::DefaultConfigDatabase(bin.string()), (bin / "Db" / "replcfg.gdb").string());
    std::filesystem::create_directories(installed.parent_path());
    std::ofstream(installed.string()) << "x";
    // Once the installed file exists and nothing is beside the program, the installed file is
    // chosen.
    EXPECT_EQ(shipped::DefaultConfigDatabase(bin.string()), installed.string());
    std::filesystem::create_directories(bin / "Db");
    std::ofstream((bin / "Db" / "replcfg.gdb").string()) << "x";
    // A database beside the program is preferred over the installed one.
    EXPECT_EQ(shipped::DefaultConfigDatabase(bin.string()), (bin / "Db" / "replcfg.gdb").string());
}
