#pragma once
// Writing operations of a log-transport file into the temporary log of a work database,
// and the record of loaded operations (DD_LOADED_LOG, one row per operation, and
// DD_LOADED_RANGES, one row per run of a sender's ids) that keeps a file loaded again from
// bringing them twice. The statements are prepared once, their parameters looked up once;
// names and values go in as parameters, so every byte arrives as it was read.
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/LogTransport.h"
#include "fib/FIBQuery.h"

class TReplicator;

namespace tmplog {

// The parameters that name an operation (Id, DbId, ReplKey, TableName, Oper, Sender) in
// one statement, looked up once.
struct TOperationParams {
    TOperationParams(TFIBQuery& q, std::int32_t sender);
    void Set(const TLogOperation& op) const;
    TFIBParam *Id, *Db, *Key, *Table, *Oper;
};

// The longest run of a sender's operation ids that one row of the record of loaded ranges
// (DD_LOADED_RANGES) covers; a longer run takes several rows.
inline constexpr std::int32_t kLongestLoadedRange = 20000;

// Operations that earlier loads brought, among some ids: each by its key, or a run of one
// sender's ids at once.
struct TLoaded {
    std::set<std::string> Keys;                                 // as TWriter::LoadedKey names them
    std::vector<std::pair<std::int32_t, std::int32_t>> Ranges;  // first and last id
    bool Contains(const TLogOperation& op) const;
};

// The statements of one load, on the work database and its transaction.
class TWriter {
public:
    TWriter(TReplicator& r, std::int32_t sender);
    ~TWriter();
    // Whether an earlier load of this sender (or one not told apart) brought the operation.
    bool LoadedBefore(const TLogOperation& op);
    // Of operations with ids from first to last, those an earlier load brought.
    TLoaded LoadedAmong(std::int32_t first, std::int32_t last);
    static std::string LoadedKey(std::int32_t id, std::int32_t db, std::int32_t key, const std::string& table,
                                 const std::string& oper);
    // Records the operation as loaded.
    void Remember(const TLogOperation& op);
    // Records the sender's operations with ids first to last (at most kLongestLoadedRange of
    // them) as loaded, in one row: a load that knows its sender and brings a run of
    // consecutive ids records them so. Such a sender's ids are its own log's, never reused.
    void RememberRange(std::int32_t first, std::int32_t last);
    // Inserts the operation's row of the temporary log; refuses (EFIBError naming it) an
    // operation whose key there another sender's waiting operation holds.
    void Insert(const TLogOperation& op);
    // Inserts one value of the operation on rows born in db.
    void InsertValue(const TLogValue& value, std::int32_t db);
    // A savepoint before an operation, and the undo back to it.
    void Savepoint() { FSavepoint.ExecQuery(); }
    void Undo() { FUndo.ExecQuery(); }

private:
    void InsertTyped(const TLogValue& value, std::int32_t db);
    TReplicator& FR;
    std::int32_t FSender;
    TFIBQuery FExists, FRemember, FInsertOperation, FInsertValue, FInsertTypedValue, FSavepoint, FUndo;
    std::unique_ptr<TFIBQuery> FLoadedAmong, FRangesAmong, FRememberRange;  // prepared at their first use
    std::unique_ptr<TOperationParams> FExistsOperation, FRememberOperation, FInsertedOperation;
    TFIBParam *FFieldName, *FLogId, *FNewValue, *FOldValue, *FValueDb;
};

}  // namespace tmplog
