// Import, first stage: a log-transport file into the temporary log. Each operation
// is committed together with its values, so an interrupted load leaves no part of one.
// Names and values go in as statement parameters: every byte arrives as it was read,
// whatever quotes it holds, and each statement is prepared once per load.
#include "engine/LogTransport.h"
#include "engine/Replicator.h"
#include "engine/SchemaObjects.h"
#include "engine/TransportStream.h"
#include "fib/FIBError.h"

namespace {

// The statements of one load, on the work database and its transaction.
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
    }
    TFIBQuery Exists, Remember, InsertOperation, InsertValue, Savepoint, Undo;
};

}  // namespace

bool TReplicator::LoadLogTransport(std::istream* Stream) {
    LastError.clear();
    SkippedOperations = 0;
    bool operationPending = false;  // an operation is inserted but not yet committed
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
        bool loading = false;
        std::int32_t currentDb = 0;
        auto commitOperation = [&] {
            if (!operationPending) return;
            Tran()->CommitRetaining();
            operationPending = false;
        };
        for (;;) {
            const auto record = reader.Next();
            if (record == TLogTransportReader::TRecord::End) break;
            if (record == TLogTransportReader::TRecord::Operation) {
                commitOperation();
                const TLogOperation& op = reader.Operation();
                currentDb = op.DdReplDb;
                sql->Exists.ParamByName("Id").SetAsInteger(op.Id);
                sql->Exists.ParamByName("DbId").SetAsInteger(op.DdReplDb);
                sql->Exists.ExecQuery();
                loading = sql->Exists.Eof();
                sql->Exists.Close();
                if (!loading) ++SkippedOperations;
                if (loading) {
                    sql->Savepoint.ExecQuery();
                    operationPending = true;
                    TFIBQuery& q = sql->InsertOperation;
                    q.ParamByName("Id").SetAsInteger(op.Id);
                    q.ParamByName("TableName").SetAsString(op.TableName);
                    q.ParamByName("Oper").SetAsString(op.Oper ? std::string(1, op.Oper) : std::string());
                    q.ParamByName("DbId").SetAsInteger(op.DdReplDb);
                    q.ParamByName("ReplKey").SetAsInteger(op.DdReplKey);
                    q.ExecQuery();
                    sql->Remember.ParamByName("Id").SetAsInteger(op.Id);
                    sql->Remember.ParamByName("DbId").SetAsInteger(op.DdReplDb);
                    sql->Remember.ExecQuery();
                }
            } else {
                const TLogValue& value = reader.Value();
                if (loading) {
                    TFIBQuery& q = sql->InsertValue;
                    q.ParamByName("FieldName").SetAsString(value.FieldName);
                    q.ParamByName("LogId").SetAsInteger(value.DdLogId);
                    q.ParamByName("NewValue").SetAsString(value.NewValue);
                    q.ParamByName("OldValue").SetAsString(value.OldValue);
                    q.ParamByName("DbId").SetAsInteger(currentDb);
                    q.ExecQuery();
                }
                ReportProgress("Load operation \xB9" + std::to_string(value.DdLogId));
            }
        }
        commitOperation();
        if (SkippedOperations > 0)
            ReportProgress("Skipped " + std::to_string(SkippedOperations) +
                           " operation(s) loaded before (still waiting or already applied)");
        ReportProgress("Prepare for replication successful");
        return true;
    } catch (const std::exception& e) {
        LastError = e.what();
        if (operationPending && sql) {
            // Undo the operation that was cut short; the ones before it stay committed.
            try {
                sql->Undo.ExecQuery();
            } catch (const std::exception&) {
                // The connection itself failed; the server drops the uncommitted part.
            }
        }
        ReportProgress("Prepare for replication failed");
        return false;
    }
}
