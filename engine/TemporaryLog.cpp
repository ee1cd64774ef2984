/*
 * Writes a load's operations into the work database's temporary log, and keeps the record of
 * loaded operations that stops a reloaded file from bringing them twice. TWriter prepares its
 * statements on the replicator's work connection and transaction, with the sender bound. A loader
 * can check one operation with LoadedBefore, or fetch a whole id span once with LoadedAmong and
 * test TLoaded::Contains in memory. It then records the operation with Remember or a run with
 * RememberRange, and writes it with Insert and InsertValue. Savepoint and Undo bracket a single
 * operation, so that operation can be rolled back while earlier ones stay.
 */
#include "engine/TemporaryLog.h"

#include <stdexcept>
#include <tuple>

#include "engine/Replicator.h"
#include "engine/SqlText.h"
#include "fib/FIBError.h"

namespace tmplog {

namespace {

// The condition on DD_LOADED_RANGES that a row holds an id from first to last (parameter
// names or expressions) and is of the sender's loads; a load whose sender is not known
// finds every sender's. A row holds at most kLongestLoadedRange ids, which bounds where it
// can start.
std::string RangesMeeting(std::int32_t sender, const std::string& first, const std::string& last) {
    // A stored row meets first..last when first_id <= last and last_id >= first. RememberRange
    // keeps every row under kLongestLoadedRange ids, so a meeting row's first_id is also at least
    // first - kLongestLoadedRange, and this extra bound excludes no row. For :Id 50000, only rows
    // starting from 30000 to 50000 qualify; among them, 45000..46000 is then dropped by last_id >=
    // 50000. With sender 0 the term (:Sender = 0) keeps the parameter in the statement, so callers
    // always bind Sender.
    return std::string(sender != 0 ? "(sender_db = :Sender)" : "(:Sender = 0)") + " and (first_id between " + first +
           " - " + std::to_string(kLongestLoadedRange) + " and " + last + ") and (last_id >= " + first + ")";
}

}  // namespace

// Looks up the five key parameters once and binds the sender now, because it stays fixed for the
// writer. The statement must therefore name Id, DbId, ReplKey, TableName, Oper and Sender.
TOperationParams::TOperationParams(TFIBQuery& q, std::int32_t sender)
    : Id(&q.ParamByName("Id")), Db(&q.ParamByName("DbId")), Key(&q.ParamByName("ReplKey")),
      Table(&q.ParamByName("TableName")), Oper(&q.ParamByName("Oper")) {
    q.ParamByName("Sender").SetAsInteger(sender);
}

void TOperationParams::Set(const TLogOperation& op) const {
    Id->SetAsInteger(op.Id);
    Db->SetAsInteger(op.DdReplDb);
    Key->SetAsInteger(op.DdReplKey);
    Table->SetAsString(op.TableName);
    // An Oper of char 0 is bound as an empty string, not as a one-byte NUL string.
    Oper->SetAsString(op.Oper ? std::string(1, op.Oper) : std::string());
}

TWriter::TWriter(TReplicator& r, std::int32_t sender)
    : FR(r), FSender(sender), FExists(r.WorkDB(), r.Tran()), FRemember(r.WorkDB(), r.Tran()),
      FInsertOperation(r.WorkDB(), r.Tran()), FInsertValue(r.WorkDB(), r.Tran()),
      FInsertTypedValue(r.WorkDB(), r.Tran()), FSavepoint(r.WorkDB(), r.Tran()), FUndo(r.WorkDB(), r.Tran()) {
    // An operation once loaded from its sender is never loaded again, whether it still
    // waits in the temporary log or was applied and left it. Operations recorded before
    // senders were told apart (sender 0) count for every sender, and a load whose
    // sender is not known finds every sender's: a file loaded again is never replayed.
    FExists.SetSQL(
        "select 1 from rdb$database where exists(select 1 from dd_loaded_log where (id=:Id) and (dd_repl_db=:DbId) "
        "and (dd_repl_key=:ReplKey) and (table_name=:TableName) and (oper=:Oper) and " +
        std::string(sender != 0 ? "(sender_db in (:Sender, 0))" : "(:Sender = 0)") +
        ") or exists(select 1 from dd_loaded_ranges where " + RangesMeeting(sender, ":Id", ":Id") + ")");
    FRemember.SetSQL(
        "insert into dd_loaded_log (Id, Dd_Repl_Db, Dd_Repl_Key, Table_Name, Oper, Sender_Db) values (:Id, :DbId, "
        ":ReplKey, :TableName, :Oper, :Sender)");
    FInsertOperation.SetSQL(
        "insert into dd_tmp_log (Id, Table_Name, Oper, Dd_repl_db, Dd_Repl_Key, Sender_Db) values (:Id, "
        ":TableName, :Oper, :DbId, :ReplKey, :Sender)");
    FInsertValue.SetSQL(
        "insert into dd_tmp_log_values (Field_Name, DD_LOG_ID, New_Value, Old_Value, Dd_Repl_Db, Sender_Db) "
        "values (:FieldName, :LogId, :NewValue, :OldValue, :DbId, :Sender)");
    // Only the plain value statement gets its sender bound here. InsertTyped binds Sender again on
    // each call.
    FInsertValue.ParamByName("Sender").SetAsInteger(sender);
    FInsertTypedValue.SetSQL(
        "insert into dd_tmp_log_values (Field_Name, DD_LOG_ID, Dd_Repl_Db, Old_Blob, New_Blob, Old_Double, "
        "New_Double, Sender_Db) values (:FieldName, :LogId, :DbId, :OldBlob, :NewBlob, :OldDouble, :NewDouble, "
        ":Sender)");
    FSavepoint.SetSQL("savepoint DD_LOAD_OPERATION");
    FUndo.SetSQL("rollback to savepoint DD_LOAD_OPERATION");
    // The parameter sets are built after SetSQL, because ParamByName needs the statement's
    // parameters to exist.
    FExistsOperation = std::make_unique<TOperationParams>(FExists, sender);
    FRememberOperation = std::make_unique<TOperationParams>(FRemember, sender);
    FInsertedOperation = std::make_unique<TOperationParams>(FInsertOperation, sender);
    // The plain value parameters are kept as pointers, so InsertValue does no name lookups per
    // value.
    FFieldName = &FInsertValue.ParamByName("FieldName");
    FLogId = &FInsertValue.ParamByName("LogId");
    FNewValue = &FInsertValue.ParamByName("NewValue");
    FOldValue = &FInsertValue.ParamByName("OldValue");
    FValueDb = &FInsertValue.ParamByName("DbId");
}

TWriter::~TWriter() = default;

// Uses one query per operation. It is true when dd_loaded_log holds the same five-part key with
// this sender or sender 0, or when a dd_loaded_ranges row of the sender covers the id.
bool TWriter::LoadedBefore(const TLogOperation& op) {
    FExistsOperation->Set(op);
    FExists.ExecQuery();
    const bool found = !FExists.Eof();
    FExists.Close();
    return found;
}

// Ranges are tested first because a covering range needs no key comparison. Keys match by text, so
// operation 12 of ORDERS with DD_REPL_DB 3, key 7 and oper 'U' is found only as "12|3|7|ORDERS|U".
bool TLoaded::Contains(const TLogOperation& op) const {
    for (const auto& [first, last] : Ranges)
        if (op.Id >= first && op.Id <= last) return true;
    return !Keys.empty() &&
           Keys.count(TWriter::LoadedKey(op.Id, op.DdReplDb, op.DdReplKey, op.TableName, std::string(1, op.Oper))) != 0;
}

// The table name is trimmed, so a padded name read back from dd_loaded_log builds the same key as
// the name taken from the file.
std::string TWriter::LoadedKey(std::int32_t id, std::int32_t db, std::int32_t key, const std::string& table,
                               const std::string& oper) {
    return std::to_string(id) + "|" + std::to_string(db) + "|" + std::to_string(key) + "|" + fib::Trim(table) + "|" + oper;
}

// Two queries fetch every dd_loaded_log key and every dd_loaded_ranges row meeting first..last. A
// caller can then test many operations in memory instead of issuing a LoadedBefore query for each.
// Both statements are prepared on the first call and reused afterwards.
TLoaded TWriter::LoadedAmong(std::int32_t first, std::int32_t last) {
    if (!FLoadedAmong) {
        FLoadedAmong = std::make_unique<TFIBQuery>(FR.WorkDB(), FR.Tran());
        // Uses the same sender rule as FExists: rows of sender 0 count for every sender, and an
        // unknown sender sees all rows.
        FLoadedAmong->SetSQL("select ID, DD_REPL_DB, DD_REPL_KEY, TABLE_NAME, OPER from dd_loaded_log where (id between "
                             ":First and :Last) and " +
                             std::string(FSender != 0 ? "(sender_db in (:Sender, 0))" : "(:Sender = 0)"));
    }
    TFIBQuery& q = *FLoadedAmong;
    q.ParamByName("First").SetAsInteger(first);
    q.ParamByName("Last").SetAsInteger(last);
    q.ParamByName("Sender").SetAsInteger(FSender);
    TLoaded loaded;
    for (q.ExecQuery(); !q.Eof(); q.Next())
        loaded.Keys.insert(LoadedKey(q.Fields(0).AsInteger(), q.Fields(1).AsInteger(), q.Fields(2).AsInteger(),
                                     q.Fields(3).AsString(), q.Fields(4).AsString()));
    q.Close();
    if (!FRangesAmong) {
        FRangesAmong = std::make_unique<TFIBQuery>(FR.WorkDB(), FR.Tran());
        FRangesAmong->SetSQL("select FIRST_ID, LAST_ID from dd_loaded_ranges where " +
                             RangesMeeting(FSender, ":First", ":Last"));
    }
    TFIBQuery& ranges = *FRangesAmong;
    ranges.ParamByName("First").SetAsInteger(first);
    ranges.ParamByName("Last").SetAsInteger(last);
    ranges.ParamByName("Sender").SetAsInteger(FSender);
    for (ranges.ExecQuery(); !ranges.Eof(); ranges.Next())
        loaded.Ranges.emplace_back(ranges.Fields(0).AsInteger(), ranges.Fields(1).AsInteger());
    ranges.Close();
    return loaded;
}

void TWriter::RememberRange(std::int32_t first, std::int32_t last) {
    // Refuses a range with no sender, a reversed range, or one of more than kLongestLoadedRange
    // ids. 1..20000 holds 20000 ids and passes; 1..20001 is refused. RangesMeeting's lower bound
    // on first_id depends on this size limit.
    if (FSender == 0 || last < first || last - first >= kLongestLoadedRange)
        throw std::logic_error("A range of loaded operations needs its sender and at most " +
                               std::to_string(kLongestLoadedRange) + " ids");
    if (!FRememberRange) {
        FRememberRange = std::make_unique<TFIBQuery>(FR.WorkDB(), FR.Tran());
        FRememberRange->SetSQL("insert into dd_loaded_ranges (SENDER_DB, FIRST_ID, LAST_ID) values (?, ?, ?)");
    }
    FRememberRange->Param(0).SetAsInteger(FSender);
    FRememberRange->Param(1).SetAsInteger(first);
    FRememberRange->Param(2).SetAsInteger(last);
    FRememberRange->ExecQuery();
}

void TWriter::Remember(const TLogOperation& op) {
    FRememberOperation->Set(op);
    FRemember.ExecQuery();
}

// The operation's key in the temporary log is the sender, the sender's id and the row's
// DD_REPL_DB; where the sender is not known, another operation with the same id and
// DD_REPL_DB, still waiting, keeps this one out: the load stops and says which operation waits.
void TWriter::Insert(const TLogOperation& op) {
    // If the insert fails, the code looks for a waiting row with the same id and DD_REPL_DB and
    // this writer's sender. When there is none, the failure has some other cause and the database
    // error is rethrown unchanged.
    FInsertedOperation->Set(op);
    try {
        FInsertOperation.ExecQuery();
    } catch (const EFIBInterBaseError&) {
        TFIBQuery waiting(FR.WorkDB(), FR.Tran());
        waiting.SetSQL("select table_name, dd_repl_key from dd_tmp_log where (id=:Id) and (dd_repl_db=:DbId) and "
                       "(sender_db=:Sender)");
        waiting.ParamByName("Id").SetAsInteger(op.Id);
        waiting.ParamByName("DbId").SetAsInteger(op.DdReplDb);
        waiting.ParamByName("Sender").SetAsInteger(FSender);
        waiting.ExecQuery();
        if (waiting.Eof()) throw;
        throw EFIBError("Operation " + std::to_string(op.Id) + " on " + op.TableName + " (DD_REPL_DB=" +
                        std::to_string(op.DdReplDb) + ", DD_REPL_KEY=" + std::to_string(op.DdReplKey) +
                        ") cannot be loaded while another operation " + std::to_string(op.Id) + " with DD_REPL_DB=" +
                        std::to_string(op.DdReplDb) + ", on " + fib::Trim(waiting.FieldByName("TABLE_NAME").AsString()) +
                        " (DD_REPL_KEY=" + waiting.FieldByName("DD_REPL_KEY").AsString() +
                        "), from another sender, waits in the temporary log. Apply or remove that one, then load "
                        "this file again: the operations before this one stay loaded.");
    }
}

void TWriter::InsertValue(const TLogValue& value, std::int32_t db) {
    // Typed values go to InsertTyped, which looks its parameters up by name on each call. Plain
    // values use the cached pointers.
    if (value.Typed) return InsertTyped(value, db);
    FFieldName->SetAsString(value.FieldName);
    FLogId->SetAsInteger(value.DdLogId);
    FNewValue->SetAsString(value.NewValue);
    FOldValue->SetAsString(value.OldValue);
    FValueDb->SetAsInteger(db);
    FInsertValue.ExecQuery();
}

// A typed value goes to the typed columns.
void TWriter::InsertTyped(const TLogValue& value, std::int32_t db) {
    FInsertTypedValue.ParamByName("FieldName").SetAsString(value.FieldName);
    FInsertTypedValue.ParamByName("LogId").SetAsInteger(value.DdLogId);
    FInsertTypedValue.ParamByName("DbId").SetAsInteger(db);
    FInsertTypedValue.ParamByName("Sender").SetAsInteger(FSender);
    // One loop fills both the old pair and the new pair. Each pair is cleared first, so a Bytes
    // value leaves its double column cleared, a Double value leaves its blob cleared, and a value
    // of any other kind leaves both cleared.
    for (const auto& [blob, number, v] : {std::make_tuple("OldBlob", "OldDouble", &value.Old),
                                          std::make_tuple("NewBlob", "NewDouble", &value.New)}) {
        TFIBParam& b = FInsertTypedValue.ParamByName(blob);
        TFIBParam& d = FInsertTypedValue.ParamByName(number);
        b.Clear();
        d.Clear();
        if (v->Kind == valueform::TValue::TKind::Bytes) b.SetAsString(v->Bytes);
        if (v->Kind == valueform::TValue::TKind::Double) d.SetAsDouble(v->Number);
    }
    FInsertTypedValue.ExecQuery();
}

}  // namespace tmplog
