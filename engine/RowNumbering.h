#pragma once
// Giving the existing rows of a user table their row identities. The whole table is
// numbered by one statement; when the server refuses it (a row that a check constraint or a
// user's trigger does not let change), the rows are numbered one by one in the same order
// with the same numbers, and the rows refused are left without an identity, each named with
// the server's reason. Such a row gets its identity at its first change (the key trigger)
// and travels then as a take-over, which the receiver applies to its copy found by key.
#include <string>
#include <vector>

#include "engine/RowKey.h"

class TReplicator;

namespace numbering {

// A row the server refused to number: its key values ("ID=7", "DOC=A, POS=1") or, for a
// table without a key, its place, and the server's message.
struct TRefusedRow {
    std::string Row;
    std::string Reason;
};

// Numbers the rows of table: DD_REPL_DB = replDb (a number or a select of one), DD_REPL_KEY
// the single integer key's value, or the table's generator in the order of the key (storage
// order without one). Returns the rows refused; raises the server's error when even the
// row-by-row numbering cannot run. Does not commit.
std::vector<TRefusedRow> NumberRows(TReplicator& r, const std::string& table, const std::string& replDb,
                                    const rowkey::TRowKey& key);

// The operator's sentence about the refused rows of table (WIN1251).
std::string RefusedRowsText(const std::string& table, const std::vector<TRefusedRow>& refused);

}  // namespace numbering
