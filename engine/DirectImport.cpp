// An import in one pass: each operation of the file goes straight into its table, and
// only one that fails, is held by a conflict or waits behind a failed one is written into
// the temporary log, marked as the apply marks it. The operations of a batch, their
// record of loaded operations and whatever the temporary log and the record of conflicts
// got for them commit together: a process that stops at any point leaves each operation
// either applied (or waiting) and recorded as loaded, or not touched at all, so importing
// the file again brings exactly the rest.
#include <memory>

#include "engine/Apply.h"
#include "engine/Applier.h"
#include "engine/Import.h"
#include "engine/Replicator.h"
#include "engine/SchemaObjects.h"
#include "engine/Senders.h"
#include "engine/SqlText.h"
#include "engine/TemporaryLog.h"

namespace import {

namespace {

// An operation of the file as the apply takes it: its values as the temporary log would
// give them back.
apply::TOperation FromFile(const TLogOperation& record, const std::vector<TLogValue>& values, std::int32_t sender) {
    apply::TOperation op;
    op.Sender = sender;
    op.Id = record.Id;
    op.Db = record.DdReplDb;
    op.Key = record.DdReplKey;
    op.Table = Trim(record.TableName);
    op.Oper = record.Oper ? std::string(1, record.Oper) : std::string();
    op.Logged = false;
    for (const TLogValue& v : values) {
        // A plain value is kept as its text (the empty text too), a typed one in its own form.
        const valueform::TValue newValue = v.Typed ? v.New : valueform::TValue::FromBytes(v.NewValue);
        const valueform::TValue oldValue = v.Typed ? v.Old : valueform::TValue::FromBytes(v.OldValue);
        const bool newTyped = v.Typed && v.New.Kind != valueform::TValue::TKind::Null;
        const bool oldTyped = v.Typed && v.Old.Kind != valueform::TValue::TKind::Null;
        apply::AddOperationValue(op, Trim(v.FieldName), newValue, newTyped, oldValue, oldTyped);
    }
    return op;
}

}  // namespace

// The file's operations applied in batches, each batch committed with the replay mark set
// again for the next (the mark lives in the transaction).
class TDirectImport {
public:
    TDirectImport(TReplicator& r, apply::TApplier& applier, std::int32_t sender)
        : FR(r), FApplier(applier), FWriter(r, sender), FSender(sender) {}

    void Run(TCheckedInput& input) {
        TProgressCounter progress(FR, "Load operation \xB9", input.Operations(), TProgressCounter::TTotalInText::Hidden);
        TOperationReader reader(input.Reader());
        std::int64_t examined = 0;
        while (reader.Next()) {
            Take(reader.Operation(), reader.Values());
            progress.Report(reader.Operation().Id, ++examined);
        }
        Commit();
    }

    // Commits what is done; the counts stay as committed.
    void Commit() {
        FR.Tran()->CommitRetaining();
        SetReplayMark(FR, true);
        FCommitted = FR.JobCounts();
        FUncommitted = 0;
    }
    // Drops what is not committed, and its counts.
    void Abandon() {
        try {
            FR.Tran()->RollbackRetaining();
        } catch (const std::exception&) {
            // The connection itself failed; the server drops the uncommitted part.
        }
        FR.JobCounts() = FCommitted;
    }

private:
    void Take(const TLogOperation& record, const std::vector<TLogValue>& values) {
        ++FR.JobCounts().Examined;
        if (FWriter.LoadedBefore(record)) return void(++FR.JobCounts().Skipped);
        apply::TOperation op = FromFile(record, values, FSender);
        const apply::TResult result = FApplier.Apply(op);
        if (!result.Message.empty()) {
            FWriter.Insert(record);
            for (const TLogValue& v : values) FWriter.InsertValue(v, record.DdReplDb);
            FApplier.Mark(op, result);
        }
        FWriter.Remember(record);
        if (++FUncommitted >= TReplicator::kImportOperationsPerCommit) Commit();
    }

    TReplicator& FR;
    apply::TApplier& FApplier;
    tmplog::TWriter FWriter;
    std::int32_t FSender;
    std::int32_t FUncommitted = 0;
    TJobCounts FCommitted;
};

}  // namespace import

bool TReplicator::ImportLogTransport(std::istream* Stream) {
    StartJob(TJobOperation::ImportLogTransport);
    bool replayMarked = false;
    std::unique_ptr<import::TDirectImport> run;
    try {
        CheckWorkSide();
        CheckConfigSide();
        RequireCurrentPreparation(*this);
        BringLogsToCurrentForm(*this);
        const std::int32_t sender = ResolveSender(*this, ImportItemId);
        import::TCheckedInput input(*this, Stream);
        FOutcome.WithoutChecksum = input.WithoutChecksum();
        FOutcome.Applying = true;
        SetReplayMark(*this, true);
        replayMarked = true;
        apply::TApplier applier(*this, OnConflict);
        // What waits from earlier runs goes first, as the apply takes it: operations of the
        // file on a row that still fails wait behind it.
        apply::ApplyTemporaryLog(*this, applier, "");
        LogQuery().Close();
        run = std::make_unique<import::TDirectImport>(*this, applier, sender);
        run->Commit();
        run->Run(input);
        import::ReportSkipped(*this);
        ReportProgress(apply::Summary(JobCounts()));
    } catch (const std::exception& e) {
        FailJob(e);
        if (run) run->Abandon();
    }
    apply::EndApply(*this, replayMarked);
    FinishJob(Outcome().Applying ? "Replication" : "Prepare for replication");
    return Outcome().Succeeded;
}
