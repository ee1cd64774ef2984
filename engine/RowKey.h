#pragma once
// The key that names a user table's rows apart from their row identity: its primary key,
// or a unique key whose columns are all not null. Existing rows take row identities
// derived from it when a database is prepared, so that two databases holding a row with
// the same key give it the same identity whatever order they store their rows in.
#include <string>
#include <vector>

class TFIBDatabase;
class TFIBTransaction;

namespace rowkey {

struct TRowKey {
    std::vector<std::string> Columns;  // in the key's order; empty: the table has no such key
    // One SMALLINT or INTEGER column without scale: its value serves as DD_REPL_KEY itself.
    bool SingleInteger = false;
    bool Empty() const { return Columns.empty(); }
};

// Reads the key of table from the catalog: a single integer key first (the primary key
// before unique ones), else the primary key, else the first unique key by index name.
// Unique keys with a nullable column, inactive ones, expression indexes and the
// replication's own indexes are passed over.
TRowKey ReadRowKey(TFIBDatabase* db, TFIBTransaction* tr, const std::string& table);

// The statement that gives the existing rows of table their row identities: DD_REPL_DB
// is replDb (a number or a select of one), DD_REPL_KEY the key's value for a single
// integer key, else the table's generator in the order of the key, or, without a key,
// in the order the server visits the rows.
std::string InitialIdentityStatement(const std::string& table, const std::string& replDb, const TRowKey& key);

// The key columns joined with ", ".
std::string ColumnList(const TRowKey& key);

}  // namespace rowkey
