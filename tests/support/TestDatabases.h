#pragma once
// Shared test fixture: fresh dialect-1 databases (forced writes off) in a temporary
// folder that is removed after each test.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "fib/FIBDatabase.h"
#include "fib/FIBQuery.h"
#include "fib/FIBTransaction.h"

namespace testdb {

inline const char* kUser = "SYSDBA";
inline const char* kPassword = "masterkey";

// A connected database with one active transaction ("read_committed", "rec_version",
// "nowait"), as the program sets them up.
struct Connection {
    std::unique_ptr<TFIBDatabase> db;
    std::unique_ptr<TFIBTransaction> tr;
};

// Fills the parameter lines as the program does and connects.
void Connect(TFIBDatabase& db, const std::string& path);
Connection OpenConnection(const std::string& path);

// Runs one statement (ParamCheck off) and commits retaining.
void Exec(Connection& c, const std::string& sql);
// Runs one statement (ParamCheck off) in the connection's transaction without committing it.
void RunOpen(Connection& c, const std::string& sql);
// First column of the first row as text ("" when there is no row).
std::string Value(Connection& c, const std::string& sql);
// First column of the first row as an integer (0 when there is no row).
long long IntValue(Connection& c, const std::string& sql);
// Every row of a select, its columns as text joined by '|'.
std::vector<std::string> Rows(Connection& c, const std::string& sql);
// Every row of a select with each cell written exactly, joined by '|': NULL, whole numbers
// and scaled ones in decimal, floating values bit for bit (hexadecimal, -0 kept), texts
// and blobs quoted with every byte outside printable ASCII escaped, those longer than 64
// bytes as their length and a digest. Two equal lists mean equal cells.
std::vector<std::string> ExactRows(Connection& c, const std::string& sql);
// Every operation a work database records as loaded, by sender and id: on its own row, or
// within a run of ids recorded at once.
std::set<std::pair<int, int>> LoadedOperations(Connection& c);
// Makes the database's SQL dialect dialect (1 or 3).
void SetDatabaseDialect(const std::string& path, int dialect);
// The user-visible catalogue of a database: every relation, column (with its source),
// trigger (with its position and text), generator and index, one line each, sorted. Equal
// lists before and after an operation mean that it changed no metadata.
std::vector<std::string> Catalogue(Connection& c);
// Runs statements on a database switched to dialect 3 for them (quoted names, such as
// Cyrillic ones, exist only there), then switches it back to dialect 1.
void RunInDialect3(const std::string& path, const std::vector<std::string>& statements);

// The smallest replication set-up: databases 1 'A' and 2 'B', item 1 "A to B" with one
// flow that sends table T (ID, NAME).
void ConfigureItemSendingT(Connection& config);

}  // namespace testdb

class DatabaseTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Creates an empty dialect-1 database file named name in the test's folder.
    std::string NewDatabase(const std::string& name);
    // Creates a configuration database with the installed schema.
    std::string NewConfigDatabase(const std::string& name = "config.gdb");

    std::filesystem::path Dir;
};
