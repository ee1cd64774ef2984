// Import, first stage: a log-transport file into the temporary log. Operations are
// committed a batch at a time, each with its values and its DD_LOADED_LOG row, so an
// interrupted load leaves no part of an operation and loses the rows of a batch together:
// a later load brings those once. A savepoint per operation lets a failed one be undone
// alone. Names and values go in as statement parameters: every byte arrives as it was
// read, whatever quotes it holds, and each statement is prepared once per load.
#include "engine/Import.h"

#include <memory>

#include "engine/ItemGenerators.h"
#include "engine/Replicator.h"
#include "engine/SchemaObjects.h"
#include "engine/Senders.h"
#include "engine/TemporaryLog.h"
#include "engine/ValueForm.h"
#include "fib/FIBError.h"

namespace import {

TCheckedInput::TCheckedInput(TReplicator& r, std::istream* stream) : FInput(r, stream) {
    std::istream& in = FInput.Stream();
    const auto start = in.tellg();
    if (start < 0) throw EFIBError("The log-transport stream cannot be read twice");
    bool typedValues = false;
    FOperations = logtransport::Check(in, &typedValues, UINT64_MAX, &FGenerators);
    if (typedValues && !valueform::HasTypedColumns(r, "DD_TMP_LOG_VALUES"))
        throw EFIBError("The log-transport file carries values in the typed form (long texts, blobs, floating "
                        "point numbers, empty texts), which the temporary log of this work database, prepared "
                        "by an earlier version, cannot hold; nothing was loaded. Prepare the database again "
                        "before importing this file.");
    itemgenerators::RequirePresent(r, FGenerators);
    in.clear();
    in.seekg(start);
    if (!in) throw EFIBError("The log-transport stream cannot be read twice");
    FReader = std::make_unique<TLogTransportReader>(in);
}

bool TOperationReader::Next() {
    FValues.clear();
    FValues.reserve(16);  // taken away with the operation's values: room for a usual row again
    if (!FPending) {
        // The generators come before the first operation (the file check took them); a value
        // there belongs to none (the file check refuses it).
        auto record = FReader.Next();
        while (record == TLogTransportReader::TRecord::Value || record == TLogTransportReader::TRecord::Generator)
            record = FReader.Next();
        if (record == TLogTransportReader::TRecord::End) return false;
    }
    FOperation = FReader.Operation();
    for (;;) {
        const auto record = FReader.Next();
        FPending = record == TLogTransportReader::TRecord::Operation;
        if (record != TLogTransportReader::TRecord::Value) return true;
        FValues.push_back(FReader.TakeValue());
    }
}

namespace {

// Loads operations into the temporary log, committing them a batch at a time.
class TBatchedLoad {
public:
    TBatchedLoad(TReplicator& r, std::int32_t sender) : FR(r), FWriter(r, sender) {}

    // An operation record: loads it unless an earlier load brought it.
    void Operation(const TLogOperation& op) {
        FPending = false;  // the one before is whole
        if (FUncommitted >= TReplicator::kLoadOperationsPerCommit) Commit();
        TJobCounts& counts = FR.JobCounts();
        FDb = op.DdReplDb;
        FLoading = !FWriter.LoadedBefore(op);
        ++counts.Examined;
        if (!FLoading) return void(++counts.Skipped);
        FWriter.Savepoint();
        FPending = true;
        ++FUncommitted;
        FWriter.Insert(op);
        FWriter.Remember(op);
    }
    // A value record, loaded with its operation.
    void Value(const TLogValue& value) {
        if (FLoading) FWriter.InsertValue(value, FDb);
    }
    void Commit() {
        FPending = false;
        if (FUncommitted > 0) FR.Tran()->CommitRetaining();
        FR.JobCounts().Written += FUncommitted;
        FUncommitted = 0;
    }
    // Undoes the operation that was cut short and commits the ones before it. Should the
    // undo fail, the whole batch goes: a later load brings it again.
    void Abort() {
        if (FUncommitted == 0) return;
        try {
            if (FPending) FWriter.Undo();
            if (FPending) --FUncommitted;
            Commit();
        } catch (const std::exception&) {
            try {
                FR.Tran()->RollbackRetaining();
            } catch (const std::exception&) {
                // The connection itself failed; the server drops the uncommitted part.
            }
        }
    }

private:
    TReplicator& FR;
    tmplog::TWriter FWriter;
    bool FLoading = false;   // the operation read last is new and loaded
    bool FPending = false;   // an operation is being inserted: its savepoint can undo it
    std::int32_t FUncommitted = 0;
    std::int32_t FDb = 0;
};

}  // namespace

void ReportSkipped(TReplicator& r) {
    const std::int64_t skipped = r.JobCounts().Skipped;
    if (skipped > 0)
        r.ReportProgress("Skipped " + std::to_string(skipped) +
                         " operation(s) loaded before (still waiting or already applied)");
}

}  // namespace import

bool TReplicator::LoadLogTransport(std::istream* Stream) {
    StartJob(TJobOperation::LoadLogTransport);
    std::unique_ptr<import::TBatchedLoad> load;
    try {
        CheckWorkSide();
        preparation::RequireCurrent(*this);
        senders::BringLogsToCurrentForm(*this);
        const std::int32_t sender = senders::ResolveSender(*this, ImportItemId);
        import::TCheckedInput input(*this, Stream);
        FOutcome.WithoutChecksum = input.WithoutChecksum();
        load = std::make_unique<import::TBatchedLoad>(*this, sender);
        TProgressCounter progress(*this, "Load operation \xB9", input.Operations(),
                                  TProgressCounter::TTotalInText::Hidden);
        TLogTransportReader& reader = input.Reader();
        for (auto record = reader.Next(); record != TLogTransportReader::TRecord::End; record = reader.Next()) {
            if (record == TLogTransportReader::TRecord::Generator) continue;  // taken by the file check
            if (record == TLogTransportReader::TRecord::Operation) {
                load->Operation(reader.Operation());
                continue;
            }
            load->Value(reader.Value());
            progress.Report(reader.Value().DdLogId, JobCounts().Examined);
        }
        // With the last operations, so that a load that stops before raises them the next time.
        itemgenerators::Raise(*this, input.Generators());
        load->Commit();
        import::ReportSkipped(*this);
    } catch (const std::exception& e) {
        FailJob(e);
        if (load) load->Abort();
    }
    FinishJob("Prepare for replication");
    return Outcome().Succeeded;
}
