// Import, second stage: every temporary-log row replayed into its table while the
// replay mark on the apply's own transaction keeps its triggers from capturing the
// replay (other connections keep capturing); applied rows are deleted, failed ones marked.
// Each row's statement binds its values to a statement prepared once per distinct text;
// a row that fails where the form of its values matters is run once more with its values
// written in, and that run decides the row's outcome and message.
#include "engine/Apply.h"

#include "engine/Applier.h"
#include "engine/LogCursor.h"
#include "engine/Replicator.h"
#include "engine/SchemaObjects.h"
#include "engine/Senders.h"
#include "engine/SlotSql.h"
#include "engine/SqlText.h"
#include "engine/ValueForm.h"

namespace apply {

namespace {

// The temporary log's operations with their values, read in one pass: operations in the
// order they were captured, failed ones among the new ones, so that changes to one row are
// applied in their order; values in the order they were stored.
class TLogOperations {
public:
    TLogOperations(TReplicator& r, const std::string& where) : FQuery(r.LogQuery()) {
        slotsql::Run(FQuery, "select count(l.id) from dd_tmp_log l" + where);
        FCount = FQuery.FieldByName("COUNT").AsInteger();
        FQuery.Close();
        // A temporary log prepared before the typed value columns existed has only the texts.
        const bool typed = valueform::HasTypedColumns(r, "DD_TMP_LOG_VALUES");
        slotsql::Set(FQuery,
                   std::string("select l.ID, l.DD_REPL_DB, l.DD_REPL_KEY, l.TABLE_NAME, l.OPER, l.SENDER_DB, "
                               "l.NOT_COMPLETE, v.FIELD_NAME, v.NEW_VALUE, v.OLD_VALUE") +
                       (typed ? ", v.NEW_BLOB, v.NEW_DOUBLE, v.OLD_BLOB, v.OLD_DOUBLE" : "") +
                       " from dd_tmp_log l left join dd_tmp_log_values v on (v.DD_LOG_ID = l.ID) and "
                       "(v.DD_REPL_DB = l.DD_REPL_DB) and (v.SENDER_DB = l.SENDER_DB)" +
                       where + " order by l.ID, l.DD_REPL_DB, l.SENDER_DB");
        FQuery.ExecQuery();
        FLog = std::make_unique<TLogCursorFields>(FQuery);
        FSender = &FQuery.FieldByName("SENDER_DB");
        FMark = &FQuery.FieldByName("NOT_COMPLETE");
        FOldValue = &FQuery.FieldByName("OLD_VALUE");
        FNewBlob = FQuery.FindField("NEW_BLOB");
        FNewDouble = FQuery.FindField("NEW_DOUBLE");
        FOldBlob = FQuery.FindField("OLD_BLOB");
        FOldDouble = FQuery.FindField("OLD_DOUBLE");
    }
    std::int32_t Count() const { return FCount; }

    // The next operation; false after the last.
    bool Next(TOperation& op) {
        if (FQuery.Eof()) return false;
        op = TOperation{};
        op.Id = FLog->Id.AsInteger();
        op.Db = FLog->DdReplDb.AsInteger();
        op.Key = FLog->DdReplKey.AsInteger();
        op.Sender = FSender->AsInteger();
        op.WasHeld = !FMark->IsNull() && FMark->AsInteger() == conflicts::kHeldMark;
        op.Table = fib::Trim(FLog->TableName.AsString());
        op.Oper = FLog->Oper.AsString();
        for (; SameOperation(op); FQuery.Next())
            if (!FLog->FieldName.IsNull()) AddValue(op);  // a delete has no values
        return true;
    }

private:
    bool SameOperation(const TOperation& op) const {
        return !FQuery.Eof() && FLog->Id.AsInteger() == op.Id && FLog->DdReplDb.AsInteger() == op.Db &&
               FSender->AsInteger() == op.Sender;
    }
    void AddValue(TOperation& op) const {
        valueform::TValue newValue = valueform::FromColumns(FLog->NewValue, FNewBlob, FNewDouble);
        valueform::TValue oldValue = valueform::FromColumns(*FOldValue, FOldBlob, FOldDouble);
        const bool newTyped = (FNewBlob && !FNewBlob->IsNull()) || (FNewDouble && !FNewDouble->IsNull());
        const bool oldTyped = (FOldBlob && !FOldBlob->IsNull()) || (FOldDouble && !FOldDouble->IsNull());
        AddOperationValue(op, fib::Trim(FLog->FieldName.AsString()), std::move(newValue), newTyped, std::move(oldValue),
                          oldTyped);
    }

    TFIBQuery& FQuery;
    std::int32_t FCount = 0;
    std::unique_ptr<TLogCursorFields> FLog;
    TFIBField *FSender, *FMark, *FOldValue, *FNewBlob, *FNewDouble, *FOldBlob, *FOldDouble;
};

}  // namespace

void AddOperationValue(TOperation& op, std::string field, valueform::TValue newValue, bool newTyped,
                       valueform::TValue oldValue, bool oldTyped) {
    // The row identity comes with the operation and is set from it; a flow that also
    // carries it as values would name the columns twice.
    const std::string upper = fib::UpperAscii(field);
    if (upper == "DD_REPL_DB" || upper == "DD_REPL_KEY") return;
    conflicts::TOpValue& v = op.Values.emplace_back();
    v.Field = std::move(field);
    v.NewTyped = newTyped;
    v.OldTyped = oldTyped;
    v.Changed = !(oldValue == newValue);
    v.New = conflicts::ValueText(newValue);
    v.Old = conflicts::ValueText(oldValue);
    v.NewValue = std::move(newValue);
    v.OldValue = std::move(oldValue);
}

void ApplyTemporaryLog(TReplicator& r, TApplier& applier, const std::string& where) {
    TLogOperations log(r, where);
    TProgressCounter progress(r, "Replicate data: operation ", log.Count());
    std::int32_t counter = 0;
    for (TOperation op; log.Next(op);) {
        const TResult result = applier.Apply(op);
        if (!result.Message.empty()) applier.Mark(op, result);
        r.JobCounts().Examined = ++counter;
        progress.Report(counter);
    }
}

std::string Summary(const TJobCounts& counts) {
    return std::to_string(counts.Written) + " applied, " + std::to_string(counts.Conflicts()) +
           " conflicts: " + std::to_string(counts.SenderWon) + " sender won, " + std::to_string(counts.ReceiverKept) +
           " receiver kept, " + std::to_string(counts.Held) + " held; " + std::to_string(counts.Failed) + " failed";
}

void EndApply(TReplicator& r, bool replayMarked) {
    // Clear the mark, commit, close the slots, whatever happened. Should the process die
    // before this, the mark ends with its transaction.
    try {
        r.WorkQuery().Close();
        if (replayMarked) preparation::SetReplayMark(r, false);
        if (r.Tran() && r.Tran()->Active()) r.Tran()->CommitRetaining();
    } catch (const std::exception& e) {
        r.FailJob(e);
    }
    r.CloseQueries();
}

}  // namespace apply

bool TReplicator::ReplicateData() {
    StartJob(TJobOperation::ReplicateData);
    bool replayMarked = false;
    try {
        CheckWorkSide();
        CheckConfigSide();
        preparation::RequireCurrent(*this);
        preparation::SetReplayMark(*this, true);
        replayMarked = true;
        senders::BringLogsToCurrentForm(*this);
        apply::TApplier applier(*this, FOnlyOperation.Set ? FOnlyOperation.Rule : OnConflict);
        const std::string only =
            FOnlyOperation.Set ? " where (l.ID = " + std::to_string(FOnlyOperation.Id) + ") and (l.DD_REPL_DB = " +
                                     std::to_string(FOnlyOperation.Db) + ") and (l.SENDER_DB = " +
                                     std::to_string(FOnlyOperation.Sender) + ")"
                               : std::string();
        apply::ApplyTemporaryLog(*this, applier, only);
        ReportProgress(apply::Summary(JobCounts()));
    } catch (const std::exception& e) {
        FailJob(e);
    }
    apply::EndApply(*this, replayMarked);
    FinishJob("Replication");
    return Outcome().Succeeded;
}

bool TReplicator::ReplicateOperation(std::int32_t SenderDb, std::int32_t Id, std::int32_t Db, TConflictRule Rule) {
    FOnlyOperation = {true, SenderDb, Id, Db, Rule};
    const bool ok = ReplicateData();
    FOnlyOperation = {};
    return ok;
}
