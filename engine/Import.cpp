// Import, first stage: a log-transport file into the temporary log. Operations are
// committed a batch at a time, each with its values and its DD_LOADED_LOG row, so an
// interrupted load leaves no part of an operation and loses the rows of a batch together:
// a later load brings those once. A savepoint per operation lets a failed one be undone
// alone. Names and values go in as statement parameters: every byte arrives as it was
// read, whatever quotes it holds, and each statement is prepared once per load.
#include "engine/LogTransport.h"
#include "engine/Replicator.h"
#include "engine/SchemaObjects.h"
#include "engine/TransportStream.h"
#include "fib/FIBError.h"

namespace {

// The statements of one load, on the work database and its transaction, with their
// parameters looked up once.
struct TLoadStatements {
    explicit TLoadStatements(TReplicator& r)
        : Exists(r.WorkDB(), r.Tran()), Remember(r.WorkDB(), r.Tran()), InsertOperation(r.WorkDB(), r.Tran()),
          InsertValue(r.WorkDB(), r.Tran()), Savepoint(r.WorkDB(), r.Tran()), Undo(r.WorkDB(), r.Tran()) {
        // An operation once loaded is never loaded again, whether it still waits in the
        // temporary log or was applied and left it.
        Exists.SetSQL("select id from dd_loaded_log where (id=:Id) and (dd_repl_db=:DbId)");
        Remember.SetSQL("insert into dd_loaded_log (Id, Dd_Repl_Db) values (:Id, :DbId)");
        InsertOperation.SetSQL(
            "insert into dd_tmp_log (Id, Table_Name, Oper, Dd_repl_db, Dd_Repl_Key) values (:Id, :TableName, :Oper, "
            ":DbId, :ReplKey)");
        InsertValue.SetSQL(
            "insert into dd_tmp_log_values (Field_Name, DD_LOG_ID, New_Value, Old_Value, Dd_Repl_Db) values "
            "(:FieldName, :LogId, :NewValue, :OldValue, :DbId)");
        Savepoint.SetSQL("savepoint DD_LOAD_OPERATION");
        Undo.SetSQL("rollback to savepoint DD_LOAD_OPERATION");
        ExistsId = &Exists.ParamByName("Id");
        ExistsDb = &Exists.ParamByName("DbId");
        RememberId = &Remember.ParamByName("Id");
        RememberDb = &Remember.ParamByName("DbId");
        OperationId = &InsertOperation.ParamByName("Id");
        TableName = &InsertOperation.ParamByName("TableName");
        Oper = &InsertOperation.ParamByName("Oper");
        OperationDb = &InsertOperation.ParamByName("DbId");
        ReplKey = &InsertOperation.ParamByName("ReplKey");
        FieldName = &InsertValue.ParamByName("FieldName");
        LogId = &InsertValue.ParamByName("LogId");
        NewValue = &InsertValue.ParamByName("NewValue");
        OldValue = &InsertValue.ParamByName("OldValue");
        ValueDb = &InsertValue.ParamByName("DbId");
    }
    TFIBQuery Exists, Remember, InsertOperation, InsertValue, Savepoint, Undo;
    TFIBParam *ExistsId, *ExistsDb, *RememberId, *RememberDb;
    TFIBParam *OperationId, *TableName, *Oper, *OperationDb, *ReplKey;
    TFIBParam *FieldName, *LogId, *NewValue, *OldValue, *ValueDb;
};

}  // namespace

bool TReplicator::LoadLogTransport(std::istream* Stream) {
    LastError.clear();
    SkippedOperations = 0;
    bool operationPending = false;  // an operation is being inserted: its savepoint can undo it
    std::int32_t uncommitted = 0;   // operations loaded since the last commit
    std::unique_ptr<TLoadStatements> sql;
    try {
        CheckWorkSide();
        RequireCurrentPreparation(*this);
        TTransportInput input(*this, Stream);
        // The whole file is checked before its first operation is loaded, then read again.
        std::istream& in = input.Stream();
        const auto start = in.tellg();
        if (start < 0) throw EFIBError("The log-transport stream cannot be read twice");
        CheckLogTransport(in);
        in.clear();
        in.seekg(start);
        if (!in) throw EFIBError("The log-transport stream cannot be read twice");
        TLogTransportReader reader(in);
        sql = std::make_unique<TLoadStatements>(*this);
        TProgressCounter progress(*this, "Load operation \xB9");
        bool loading = false;
        std::int32_t currentDb = 0;
        for (;;) {
            const auto record = reader.Next();
            if (record == TLogTransportReader::TRecord::End) break;
            if (record == TLogTransportReader::TRecord::Operation) {
                operationPending = false;  // the one before is whole
                if (uncommitted >= kLoadOperationsPerCommit) {
                    Tran()->CommitRetaining();
                    uncommitted = 0;
                }
                const TLogOperation& op = reader.Operation();
                currentDb = op.DdReplDb;
                sql->ExistsId->SetAsInteger(op.Id);
                sql->ExistsDb->SetAsInteger(op.DdReplDb);
                sql->Exists.ExecQuery();
                loading = sql->Exists.Eof();
                sql->Exists.Close();
                if (!loading) ++SkippedOperations;
                if (loading) {
                    sql->Savepoint.ExecQuery();
                    operationPending = true;
                    ++uncommitted;
                    sql->OperationId->SetAsInteger(op.Id);
                    sql->TableName->SetAsString(op.TableName);
                    sql->Oper->SetAsString(op.Oper ? std::string(1, op.Oper) : std::string());
                    sql->OperationDb->SetAsInteger(op.DdReplDb);
                    sql->ReplKey->SetAsInteger(op.DdReplKey);
                    sql->InsertOperation.ExecQuery();
                    sql->RememberId->SetAsInteger(op.Id);
                    sql->RememberDb->SetAsInteger(op.DdReplDb);
                    sql->Remember.ExecQuery();
                }
            } else {
                const TLogValue& value = reader.Value();
                if (loading) {
                    sql->FieldName->SetAsString(value.FieldName);
                    sql->LogId->SetAsInteger(value.DdLogId);
                    sql->NewValue->SetAsString(value.NewValue);
                    sql->OldValue->SetAsString(value.OldValue);
                    sql->ValueDb->SetAsInteger(currentDb);
                    sql->InsertValue.ExecQuery();
                }
                progress.Report(value.DdLogId);
            }
        }
        operationPending = false;
        if (uncommitted > 0) Tran()->CommitRetaining();
        if (SkippedOperations > 0)
            ReportProgress("Skipped " + std::to_string(SkippedOperations) +
                           " operation(s) loaded before (still waiting or already applied)");
        ReportProgress("Prepare for replication successful");
        return true;
    } catch (const std::exception& e) {
        LastError = e.what();
        // Undo the operation that was cut short and commit the ones before it. Should the
        // undo fail, the whole batch goes: a later load brings it again.
        if (sql && uncommitted > 0) {
            try {
                if (operationPending) sql->Undo.ExecQuery();
                Tran()->CommitRetaining();
            } catch (const std::exception&) {
                try {
                    Tran()->RollbackRetaining();
                } catch (const std::exception&) {
                    // The connection itself failed; the server drops the uncommitted part.
                }
            }
        }
        ReportProgress("Prepare for replication failed");
        return false;
    }
}
