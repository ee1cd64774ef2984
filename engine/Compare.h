#pragma once
// Whether a receiver holds what its sender holds, for the tables of one replication item:
// both sides are read in one consistent read each, ordered by row identity, and merged
// as they stream, so memory grows with the differences, not with the tables. Values are
// compared as the receiver stores them (texts and blobs byte for byte, doubles bit for bit,
// exact numbers by the number they name), references by the identity of the row they refer
// to. A repair carries every value as an export would, in the typed record where needed.
// Optionally writes a repair file: a log-transport file that the ordinary import takes
// and that makes the receiver equal (take-over operations for missing, differing and
// misnamed rows, referenced tables first; then deletes of the rows only the receiver holds).
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

class TFIBDatabase;
class TFIBTransaction;

namespace compare {

enum class TDifferenceKind { Differing, Missing, Extra, IdentityMismatch };
const char* KindName(TDifferenceKind kind);  // "differing", "missing", "extra", "identity_mismatch"

// One row that differs, as listed with --verbose.
struct TRowDifference {
    TDifferenceKind Kind = TDifferenceKind::Differing;
    std::int32_t Db = 0, Key = 0;            // the sender's identity (the receiver's for an extra row)
    std::int32_t ReceiverDb = 0, ReceiverKey = 0;  // the receiver's identity of an identity mismatch
    std::string KeyText;                     // the key's values, "ID=5"
    std::vector<std::string> Columns;        // the differing columns
};

struct TTableComparison {
    std::string Table;
    std::int64_t Equal = 0, Differing = 0, Missing = 0, Extra = 0, IdentityMismatch = 0;
    std::vector<std::string> DifferingColumns;  // every column that differs in some row
    std::vector<TRowDifference> Rows;           // up to the listing limit
    std::int64_t RowsNotListed = 0;
    std::int64_t NotExported = 0;  // the table's change-log operations after the item's position
    std::int64_t Waiting = 0;      // its operations in the receiver's temporary log
    bool Same() const { return Differing + Missing + Extra + IdentityMismatch == 0; }
};

struct TComparison {
    std::vector<TTableComparison> Tables;
    std::int64_t RepairOperations = 0;
    bool Same() const;
    // The counts of every table added up (Table empty, no rows listed).
    TTableComparison Totals() const;
};

struct TRequest {
    std::int32_t Item = 0;
    std::vector<std::string> Tables;  // all of the item's when empty
    std::size_t ListLimit = 0;        // rows listed per table; 0: none
    std::ostream* Repair = nullptr;   // where to write the repair file; null: none
};

struct TSides {
    TFIBDatabase* Sender = nullptr;
    TFIBDatabase* Receiver = nullptr;
    TFIBDatabase* Config = nullptr;
    TFIBTransaction* ConfigTran = nullptr;
};

// Compares; an unknown item or table, a side that is not prepared (or by an earlier
// version), the two sides being one database, or a table or column missing on one side
// is an EFIBError before anything is written. progress gets one text per table.
TComparison Compare(const TSides& sides, const TRequest& request,
                    const std::function<void(const std::string&)>& progress = {});

// Compare, writing the repair file to file: replaced only where an export may replace it,
// written beside it first and moved into place with its checksum file once complete.
TComparison CompareWithRepairFile(const TSides& sides, TRequest request, const std::string& file,
                                  const std::function<void(const std::string&)>& progress = {});

}  // namespace compare
