// Import, first stage: a log-transport file into the temporary log. Operations are
// committed a batch at a time, each with its values and its DD_LOADED_LOG row, so an
// interrupted load leaves no part of an operation and loses the rows of a batch together:
// a later load brings those once. A savepoint per operation lets a failed one be undone
// alone. Names and values go in as statement parameters: every byte arrives as it was
// read, whatever quotes it holds, and each statement is prepared once per load.
#include <memory>

#include "engine/LogTransport.h"
#include "engine/Replicator.h"
#include "engine/SchemaObjects.h"
#include "engine/Senders.h"
#include "engine/SqlText.h"
#include "engine/TransportStream.h"
#include "engine/ValueForm.h"
#include "fib/FIBError.h"

namespace {

// The parameters that name an operation (Id, DbId, ReplKey, TableName, Oper, Sender) in
// one statement, looked up once.
struct TOperationParams {
    TOperationParams(TFIBQuery& q, std::int32_t sender)
        : Id(&q.ParamByName("Id")), Db(&q.ParamByName("DbId")), Key(&q.ParamByName("ReplKey")),
          Table(&q.ParamByName("TableName")), Oper(&q.ParamByName("Oper")), Sender(sender) {
        q.ParamByName("Sender").SetAsInteger(sender);
    }
    void Set(const TLogOperation& op) const {
        Id->SetAsInteger(op.Id);
        Db->SetAsInteger(op.DdReplDb);
        Key->SetAsInteger(op.DdReplKey);
        Table->SetAsString(op.TableName);
        Oper->SetAsString(op.Oper ? std::string(1, op.Oper) : std::string());
    }
    TFIBParam *Id, *Db, *Key, *Table, *Oper;
    std::int32_t Sender;
};

// The statements of one load, on the work database and its transaction, with their
// parameters looked up once.
struct TLoadStatements {
    TLoadStatements(TReplicator& r, std::int32_t sender)
        : Sender(sender), Exists(r.WorkDB(), r.Tran()), Remember(r.WorkDB(), r.Tran()), InsertOperation(r.WorkDB(), r.Tran()),
          InsertValue(r.WorkDB(), r.Tran()), InsertTypedValue(r.WorkDB(), r.Tran()), Savepoint(r.WorkDB(), r.Tran()), Undo(r.WorkDB(), r.Tran()) {
        // An operation once loaded from its sender is never loaded again, whether it still
        // waits in the temporary log or was applied and left it. Operations recorded before
        // senders were told apart (sender 0) count for every sender, and a load whose
        // sender is not known finds every sender's: a file loaded again is never replayed.
        Exists.SetSQL(
            "select id from dd_loaded_log where (id=:Id) and (dd_repl_db=:DbId) and (dd_repl_key=:ReplKey) and "
            "(table_name=:TableName) and (oper=:Oper) and " +
            std::string(sender != 0 ? "(sender_db in (:Sender, 0))" : "(:Sender = 0)"));
        Remember.SetSQL(
            "insert into dd_loaded_log (Id, Dd_Repl_Db, Dd_Repl_Key, Table_Name, Oper, Sender_Db) values (:Id, :DbId, "
            ":ReplKey, :TableName, :Oper, :Sender)");
        InsertOperation.SetSQL(
            "insert into dd_tmp_log (Id, Table_Name, Oper, Dd_repl_db, Dd_Repl_Key, Sender_Db) values (:Id, "
            ":TableName, :Oper, :DbId, :ReplKey, :Sender)");
        InsertValue.SetSQL(
            "insert into dd_tmp_log_values (Field_Name, DD_LOG_ID, New_Value, Old_Value, Dd_Repl_Db, Sender_Db) "
            "values (:FieldName, :LogId, :NewValue, :OldValue, :DbId, :Sender)");
        InsertValue.ParamByName("Sender").SetAsInteger(sender);
        InsertTypedValue.SetSQL(
            "insert into dd_tmp_log_values (Field_Name, DD_LOG_ID, Dd_Repl_Db, Old_Blob, New_Blob, Old_Double, "
            "New_Double, Sender_Db) values (:FieldName, :LogId, :DbId, :OldBlob, :NewBlob, :OldDouble, :NewDouble, "
            ":Sender)");
        Savepoint.SetSQL("savepoint DD_LOAD_OPERATION");
        Undo.SetSQL("rollback to savepoint DD_LOAD_OPERATION");
        ExistsOperation = std::make_unique<TOperationParams>(Exists, sender);
        RememberOperation = std::make_unique<TOperationParams>(Remember, sender);
        InsertedOperation = std::make_unique<TOperationParams>(InsertOperation, sender);
        FieldName = &InsertValue.ParamByName("FieldName");
        LogId = &InsertValue.ParamByName("LogId");
        NewValue = &InsertValue.ParamByName("NewValue");
        OldValue = &InsertValue.ParamByName("OldValue");
        ValueDb = &InsertValue.ParamByName("DbId");
    }
    // A typed value goes to the typed columns (prepared only when a file has one).
    void InsertTyped(const TLogValue& value, std::int32_t db) {
        InsertTypedValue.ParamByName("FieldName").SetAsString(value.FieldName);
        InsertTypedValue.ParamByName("LogId").SetAsInteger(value.DdLogId);
        InsertTypedValue.ParamByName("DbId").SetAsInteger(db);
        InsertTypedValue.ParamByName("Sender").SetAsInteger(Sender);
        auto set = [this](const char* blob, const char* number, const valueform::TValue& v) {
            TFIBParam& b = InsertTypedValue.ParamByName(blob);
            TFIBParam& d = InsertTypedValue.ParamByName(number);
            b.Clear();
            d.Clear();
            if (v.Kind == valueform::TValue::TKind::Bytes) b.SetAsString(v.Bytes);
            if (v.Kind == valueform::TValue::TKind::Double) d.SetAsDouble(v.Number);
        };
        set("OldBlob", "OldDouble", value.Old);
        set("NewBlob", "NewDouble", value.New);
        InsertTypedValue.ExecQuery();
    }
    std::int32_t Sender;
    TFIBQuery Exists, Remember, InsertOperation, InsertValue, InsertTypedValue, Savepoint, Undo;
    std::unique_ptr<TOperationParams> ExistsOperation, RememberOperation, InsertedOperation;
    TFIBParam *FieldName, *LogId, *NewValue, *OldValue, *ValueDb;
};

// Inserts the operation's row of the temporary log. Its key there is the sender, the
// sender's id and the row's DD_REPL_DB; where the sender is not known, another
// operation with the same id and DD_REPL_DB, still waiting, keeps this one out: the load
// stops and says which operation waits.
void InsertIntoTemporaryLog(TReplicator& r, TFIBQuery& insert, const TLogOperation& op, std::int32_t sender) {
    try {
        insert.ExecQuery();
    } catch (const EFIBInterBaseError&) {
        TFIBQuery waiting(r.WorkDB(), r.Tran());
        waiting.SetSQL("select table_name, dd_repl_key from dd_tmp_log where (id=:Id) and (dd_repl_db=:DbId) and "
                       "(sender_db=:Sender)");
        waiting.ParamByName("Id").SetAsInteger(op.Id);
        waiting.ParamByName("DbId").SetAsInteger(op.DdReplDb);
        waiting.ParamByName("Sender").SetAsInteger(sender);
        waiting.ExecQuery();
        if (waiting.Eof()) throw;
        throw EFIBError("Operation " + std::to_string(op.Id) + " on " + op.TableName + " (DD_REPL_DB=" +
                        std::to_string(op.DdReplDb) + ", DD_REPL_KEY=" + std::to_string(op.DdReplKey) +
                        ") cannot be loaded while another operation " + std::to_string(op.Id) + " with DD_REPL_DB=" +
                        std::to_string(op.DdReplDb) + ", on " + Trim(waiting.FieldByName("TABLE_NAME").AsString()) +
                        " (DD_REPL_KEY=" + waiting.FieldByName("DD_REPL_KEY").AsString() +
                        "), from another sender, waits in the temporary log. Apply or remove that one, then load "
                        "this file again: the operations before this one stay loaded.");
    }
}

}  // namespace

bool TReplicator::LoadLogTransport(std::istream* Stream) {
    StartJob(TJobOperation::LoadLogTransport);
    TJobCounts& counts = JobCounts();
    bool operationPending = false;  // an operation is being inserted: its savepoint can undo it
    std::int32_t uncommitted = 0;   // operations loaded since the last commit
    std::unique_ptr<TLoadStatements> sql;
    try {
        CheckWorkSide();
        preparation::RequireCurrent(*this);
        BringLogsToCurrentForm(*this);
        const std::int32_t sender = ResolveSender(*this, ImportItemId);
        TTransportInput input(*this, Stream);
        FOutcome.WithoutChecksum = input.WithoutChecksum();
        // The whole file is checked before its first operation is loaded, then read again.
        std::istream& in = input.Stream();
        const auto start = in.tellg();
        if (start < 0) throw EFIBError("The log-transport stream cannot be read twice");
        bool typedValues = false;
        const std::int64_t operations = CheckLogTransport(in, &typedValues);
        if (typedValues && !valueform::HasTypedColumns(*this, "DD_TMP_LOG_VALUES"))
            throw EFIBError("The log-transport file carries values in the typed form (long texts, blobs, floating "
                            "point numbers, empty texts), which the temporary log of this work database, prepared "
                            "by an earlier version, cannot hold; nothing was loaded. Prepare the database again "
                            "before importing this file.");
        in.clear();
        in.seekg(start);
        if (!in) throw EFIBError("The log-transport stream cannot be read twice");
        TLogTransportReader reader(in);
        sql = std::make_unique<TLoadStatements>(*this, sender);
        TProgressCounter progress(*this, "Load operation \xB9", operations, TProgressCounter::TTotalInText::Hidden);
        bool loading = false;
        std::int32_t currentDb = 0;
        for (;;) {
            const auto record = reader.Next();
            if (record == TLogTransportReader::TRecord::End) break;
            if (record == TLogTransportReader::TRecord::Operation) {
                operationPending = false;  // the one before is whole
                if (uncommitted >= kLoadOperationsPerCommit) {
                    Tran()->CommitRetaining();
                    counts.Written += uncommitted;
                    uncommitted = 0;
                }
                const TLogOperation& op = reader.Operation();
                currentDb = op.DdReplDb;
                sql->ExistsOperation->Set(op);
                sql->Exists.ExecQuery();
                loading = sql->Exists.Eof();
                sql->Exists.Close();
                ++counts.Examined;
                if (!loading) ++counts.Skipped;
                if (loading) {
                    sql->Savepoint.ExecQuery();
                    operationPending = true;
                    ++uncommitted;
                    sql->InsertedOperation->Set(op);
                    InsertIntoTemporaryLog(*this, sql->InsertOperation, op, sender);
                    sql->RememberOperation->Set(op);
                    sql->Remember.ExecQuery();
                }
            } else {
                const TLogValue& value = reader.Value();
                if (loading && value.Typed) {
                    sql->InsertTyped(value, currentDb);
                } else if (loading) {
                    sql->FieldName->SetAsString(value.FieldName);
                    sql->LogId->SetAsInteger(value.DdLogId);
                    sql->NewValue->SetAsString(value.NewValue);
                    sql->OldValue->SetAsString(value.OldValue);
                    sql->ValueDb->SetAsInteger(currentDb);
                    sql->InsertValue.ExecQuery();
                }
                progress.Report(value.DdLogId, counts.Examined);
            }
        }
        operationPending = false;
        if (uncommitted > 0) Tran()->CommitRetaining();
        counts.Written += uncommitted;
        if (counts.Skipped > 0)
            ReportProgress("Skipped " + std::to_string(counts.Skipped) +
                           " operation(s) loaded before (still waiting or already applied)");
        FinishJob("Prepare for replication");
        return true;
    } catch (const std::exception& e) {
        FailJob(e);
        // Undo the operation that was cut short and commit the ones before it. Should the
        // undo fail, the whole batch goes: a later load brings it again.
        if (sql && uncommitted > 0) {
            try {
                if (operationPending) sql->Undo.ExecQuery();
                Tran()->CommitRetaining();
                counts.Written += uncommitted - (operationPending ? 1 : 0);
            } catch (const std::exception&) {
                try {
                    Tran()->RollbackRetaining();
                } catch (const std::exception&) {
                    // The connection itself failed; the server drops the uncommitted part.
                }
            }
        }
        FinishJob("Prepare for replication");
        return false;
    }
}
