// An import in one pass: each operation of the file goes straight into its table, and
// only one that fails, is held by a conflict or waits behind a failed one is written into
// the temporary log, marked as the apply marks it. The operations of a batch, their
// record of loaded operations and whatever the temporary log and the record of conflicts
// got for them commit together: a process that stops at any point leaves each operation
// either applied (or waiting) and recorded as loaded, or not touched at all, so importing
// the file again brings exactly the rest.
#include <algorithm>
#include <climits>
#include <deque>
#include <memory>
#include <optional>
#include <utility>

#include "engine/Apply.h"
#include "engine/Applier.h"
#include "engine/BatchApply.h"
#include "engine/Import.h"
#include "engine/ItemGenerators.h"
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
    op.Table = fib::Trim(record.TableName);
    op.Oper = record.Oper ? std::string(1, record.Oper) : std::string();
    op.Logged = false;
    op.Values.reserve(values.size());
    for (const TLogValue& v : values) {
        // A plain value is kept as its text (the empty text too), a typed one in its own form.
        const bool newTyped = v.Typed && v.New.Kind != valueform::TValue::TKind::Null;
        const bool oldTyped = v.Typed && v.Old.Kind != valueform::TValue::TKind::Null;
        apply::AddOperationValue(op, fib::Trim(v.FieldName), v.Typed ? v.New : valueform::TValue::FromBytes(v.NewValue),
                                 newTyped, v.Typed ? v.Old : valueform::TValue::FromBytes(v.OldValue), oldTyped);
    }
    return op;
}

}  // namespace

// The file's operations applied in batches, committed every so many with the replay mark
// set again for the next (the mark lives in the transaction). Where the sender is known, a
// run of operations loaded with consecutive ids is recorded as one range; each operation
// that goes alone is recorded on its own as well.
class TDirectImport {
public:
    TDirectImport(TReplicator& r, apply::TApplier& applier, std::int32_t sender)
        : FR(r), FApplier(applier), FWriter(r, sender), FBatch(r, sender), FSender(sender) {}

    void Run(TCheckedInput& input) {
        TProgressCounter progress(FR, "Load operation \xB9", input.Operations(), TProgressCounter::TTotalInText::Hidden);
        FProgress = &progress;
        TOperationReader reader(input.Reader());
        for (bool more = true; more;) {
            while (FQueue.size() < kReadAhead && (more = reader.Next()))
                FQueue.push_back({reader.Operation(), reader.TakeValues()});
            TakeQueue();
        }
        // With the last batch, so that an import that stops before raises them the next time.
        itemgenerators::Raise(FR, input.Generators());
        Commit();
    }

    // Commits what is done; the counts stay as committed.
    void Commit() {
        RecordRange();
        FR.Tran()->CommitRetaining();
        preparation::SetReplayMark(FR, true);
        FCommitted = FR.JobCounts();
        FUncommitted = 0;
    }
    // Drops what is not committed, and its counts.
    void Abandon() {
        FRange.reset();
        try {
            FR.Tran()->RollbackRetaining();
        } catch (const std::exception&) {
            // The connection itself failed; the server drops the uncommitted part.
        }
        FR.JobCounts() = FCommitted;
    }

private:
    struct TPending {
        TLogOperation Record;
        std::vector<TLogValue> Values;
    };
    static constexpr std::size_t kReadAhead = 256;

    // Takes the operations read ahead, in order: those loaded before are skipped, the others
    // go in batches as long as they can, and one that cannot goes alone. A batch takes ids
    // in rising order only: an id the file gives again goes alone, which finds it loaded.
    void TakeQueue() {
        if (FQueue.empty()) return;
        std::int32_t first = FQueue.front().Record.Id, last = first;
        for (const auto& p : FQueue) first = std::min(first, p.Record.Id), last = std::max(last, p.Record.Id);
        const tmplog::TLoaded loaded = FWriter.LoadedAmong(first, last);
        while (!FQueue.empty()) {
            TPending& next = FQueue.front();
            const TLogOperation& r = next.Record;
            if (loaded.Contains(r)) {
                Skip(r);
                FQueue.pop_front();
                continue;
            }
            apply::TOperation op = FromFile(r, next.Values, FSender);
            const auto statement = r.Id > FAdmitAbove ? FApplier.Unchecked(op, FBatch.TakesBytes()) : std::nullopt;
            if (statement && FBatch.Add(r, op, *statement)) {
                FAdmitAbove = r.Id;
                FInBatch.push_back(std::move(next));
                FQueue.pop_front();
            } else if (FBatch.Size() > 0) {
                RunBatch();
            } else {
                Take(next.Record, next.Values);
                FQueue.pop_front();
            }
            if (FQueue.empty()) RunBatch();  // those after an operation that stopped it come again
        }
    }

    // Runs the batch; the operation that stopped it goes alone, those after it come again.
    void RunBatch() {
        const std::size_t stand = FBatch.Run();
        for (std::size_t i = 0; i < FInBatch.size() && i < stand; ++i) {
            ++FR.JobCounts().Written;
            ++FUncommitted;
            Loaded(FInBatch[i].Record);
        }
        FAdmitAbove = FHighestDone;
        if (stand < FInBatch.size()) {
            Take(FInBatch[stand].Record, FInBatch[stand].Values);
            FQueue.insert(FQueue.begin(), std::make_move_iterator(FInBatch.begin() + static_cast<std::ptrdiff_t>(stand) + 1),
                          std::make_move_iterator(FInBatch.end()));
        }
        FInBatch.clear();
        if (FUncommitted >= TReplicator::kImportOperationsPerCommit) Commit();
    }

    // One operation alone, through the applier; it enters the temporary log when it does not apply.
    void Take(const TLogOperation& record, const std::vector<TLogValue>& values) {
        if (record.Id <= FHighestDone) RecordRange();  // given again: the range may hold it
        if (FWriter.LoadedBefore(record)) return Skip(record);
        apply::TOperation op = FromFile(record, values, FSender);
        const apply::TResult result = FApplier.Apply(op);
        if (!result.Message.empty()) {
            FWriter.Insert(record);
            for (const TLogValue& v : values) FWriter.InsertValue(v, record.DdReplDb);
            FApplier.Mark(op, result);
        }
        FWriter.Remember(record);
        ++FUncommitted;
        Loaded(record);
        FAdmitAbove = FHighestDone;
        if (FUncommitted >= TReplicator::kImportOperationsPerCommit) Commit();
    }

    // An operation loaded before: it is counted, and no range of this run holds it.
    void Skip(const TLogOperation& record) {
        RecordRange();
        ++FR.JobCounts().Skipped;
        Done(record);
    }

    // An operation loaded now: its id joins the open range, or starts one.
    void Loaded(const TLogOperation& record) {
        if (FSender != 0) {
            if (FRange && record.Id == FRange->second + 1 && record.Id - FRange->first < tmplog::kLongestLoadedRange)
                FRange->second = record.Id;
            else {
                RecordRange();
                FRange.emplace(record.Id, record.Id);
            }
        }
        Done(record);
    }

    void RecordRange() {
        if (FRange) FWriter.RememberRange(FRange->first, FRange->second);
        FRange.reset();
    }

    void Done(const TLogOperation& record) {
        FHighestDone = std::max(FHighestDone, record.Id);
        FProgress->Report(record.Id, ++FR.JobCounts().Examined);
    }

    TReplicator& FR;
    apply::TApplier& FApplier;
    tmplog::TWriter FWriter;
    apply::TBatch FBatch;
    std::int32_t FSender;
    std::deque<TPending> FQueue;    // read ahead, not taken yet
    std::vector<TPending> FInBatch; // in the batch, in its order
    TProgressCounter* FProgress = nullptr;
    std::int32_t FUncommitted = 0;
    TJobCounts FCommitted;
    std::optional<std::pair<std::int32_t, std::int32_t>> FRange;  // loaded, not recorded yet
    std::int32_t FHighestDone = INT32_MIN;  // the highest id taken
    std::int32_t FAdmitAbove = INT32_MIN;   // the batch takes higher ids only
};

}  // namespace import

bool TReplicator::ImportLogTransport(std::istream* Stream) {
    StartJob(TJobOperation::ImportLogTransport);
    bool replayMarked = false;
    std::unique_ptr<import::TDirectImport> run;
    try {
        CheckWorkSide();
        CheckConfigSide();
        preparation::RequireCurrent(*this);
        senders::BringLogsToCurrentForm(*this);
        const std::int32_t sender = senders::ResolveSender(*this, ImportItemId);
        import::TCheckedInput input(*this, Stream);
        FOutcome.WithoutChecksum = input.WithoutChecksum();
        FOutcome.Applying = true;
        preparation::SetReplayMark(*this, true);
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
