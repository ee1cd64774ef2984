#pragma once
// Applies operations, one at a time in the order given, to the tables of the work
// database: builds each one's statement, checks it against the receiver's row for a
// conflict and decides that by rule, runs it, and tells what became of it. The operations
// come from the temporary log (the apply) or straight from a log-transport file (the
// import); an operation that fails, is held, or waits behind a failed one of the same row
// is marked in the temporary log with its message.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "engine/ConflictRule.h"
#include "engine/Conflicts.h"
#include "engine/RowKey.h"
#include "fib/FIBVariant.h"

class TReplicator;

namespace apply {

class TApplyStatement;

// One operation with its values as the temporary log keeps them.
struct TOperation {
    std::int32_t Sender = 0, Id = 0, Db = 0, Key = 0;
    std::string Table;  // trimmed
    std::string Oper;
    bool WasHeld = false;  // held by a conflict before (NOT_COMPLETE 2)
    bool Logged = true;    // it has its row in the temporary log, deleted once it applies
    std::vector<conflicts::TOpValue> Values;
};

// What became of an operation: Message is empty when it applied or was settled; else it
// stays in the temporary log with Message and Mark (1 failed, conflicts::kHeldMark held).
struct TResult {
    std::string Message;
    int Mark = 0;
};

// A column's reference (from the configuration) and type (from the catalog), read once.
class TColumns {
public:
    explicit TColumns(TReplicator& r);
    struct TInfo {
        std::string RefTable, RefField;  // trimmed; empty for a column without reference
        bool Known = false;              // the catalog has the column
        int Type = 0;                    // its rdb$field_type
    };
    const TInfo& Get(const std::string& table, const std::string& field);

private:
    TReplicator& FR;
    std::unordered_map<std::string, std::unordered_map<std::string, TInfo>> FInfo;  // by table, then field
};

// Rows whose operation failed (or was held) in this run, by identity, with that
// operation's id: later operations of the same sender on such a row, and operations of
// any sender referring to it, wait behind it.
class TFailedRows {
public:
    void Add(const TOperation& op);
    // Throws the reason to wait when the operation's sender failed on its row.
    void RequireSenderRowClear(const TOperation& op) const;
    // Throws the reason to wait when an operation failed on the row (table, db, key) that
    // field's value refers to.
    void RequireReferenceClear(const std::string& table, std::int32_t db, std::int32_t key, const std::string& value,
                               const std::string& field) const;

private:
    using TRow = std::tuple<std::string, std::int32_t, std::int32_t>;
    using TSenderRow = std::tuple<std::string, std::int32_t, std::int32_t, std::int32_t>;
    std::map<TRow, std::int32_t> FRows;
    std::map<TSenderRow, std::int32_t> FSenderRows;
};

class TRowRunner;

// How a value reaches its column; the letter stands for it in an operation's shape.
enum class TValueKind : char { Null = 'N', Reference = 'R', Typed = 'T', Number = '9', Text = 'A' };

// An operation's statement for a batch: its marked text, shared by every operation of the
// same shape, and what its marks take.
struct TUnchecked {
    std::string Shape;                  // the table, the kind, and each value's column and form
    const std::string* Text = nullptr;  // the marked text; valid until the next Unchecked
    std::vector<TFIBVariant> Parameters;
};

class TApplier {
public:
    // rule: Configured decides conflicts by the rules of the configuration.
    TApplier(TReplicator& r, TConflictRule rule);
    ~TApplier();
    // Applies the operation and counts it in the replicator's job counts. An operation
    // from the temporary log is deleted there when it applied and marked when not; one
    // that is not (Logged false) must be written there before Mark is called.
    TResult Apply(TOperation& op);
    // Marks the operation's temporary-log row with the result.
    void Mark(const TOperation& op, const TResult& result);
    // The operation's statement as it runs when the receiver's row is as the operation
    // expects (no conflict), for operations run together in one batch; null when the
    // operation must go through Apply: it cannot be built, waits behind a failed one,
    // carries a value written in or (unless withBytes) in bytes of the typed form, changes
    // a column whose old value came typed as bytes or as a zero double (compared exactly
    // only by Apply), or writes nothing.
    std::optional<TUnchecked> Unchecked(TOperation& op, bool withBytes);
    // An update that carries old values writes (and compares) only the columns it changed.
    static bool WithOldValues(const TOperation& op);

private:
    // The statement of the operation, or null when the conflict's rule keeps it from running.
    struct TPlan;
    TPlan Plan(TOperation& op);
    TValueKind KindOf(const conflicts::TOpValue& v, const TColumns::TInfo& info, std::string& refDb,
                      std::string& refKey) const;
    void AddValue(TApplyStatement& statement, const std::string& table, const conflicts::TOpValue& v);
    const std::string& MarkedTextOf(const TOperation& op, const TUnchecked& u, bool withOldValues);
    std::string HeldMessage(const TPlan& plan, const TOperation& op, std::int32_t conflict) const;
    TReplicator& FR;
    conflicts::TConflictBook FBook;
    TColumns FColumns;
    TFailedRows FFailed;
    std::map<std::string, rowkey::TRowKey> FTableKeys;  // of the tables that take rows over
    std::unique_ptr<TRowRunner> FRows;
    static constexpr std::size_t kMostShapes = 4096;
    std::unordered_map<std::string, std::string> FShapes;  // marked texts by shape
};

}  // namespace apply
