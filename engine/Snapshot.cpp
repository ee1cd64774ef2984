#include "engine/Snapshot.h"

#include "engine/CaptureTriggers.h"
#include "engine/ExportGaps.h"
#include "engine/ExportHistory.h"
#include "engine/ItemGenerators.h"
#include "engine/ItemTables.h"
#include "engine/LogTransport.h"
#include "engine/Replicator.h"
#include "engine/PreparedSide.h"
#include "engine/SqlNumber.h"
#include "engine/SqlText.h"
#include "engine/TakeOverFiles.h"
#include "engine/TransportStream.h"
#include "fib/FIBError.h"
#include "fib/FIBQuery.h"
#include "fib/FIBTransaction.h"

namespace snapshot {

namespace {

// The select of a table's rows with their values as the capture triggers log them.
std::string RowSelect(const itemtables::TItemTable& t) {
    std::string sql = "select SRC.DD_REPL_DB, SRC.DD_REPL_KEY";
    for (const auto& f : t.Fields) sql += ", " + triggertext::StoredValueExpression(f, "SRC." + f.Name);
    return sql + " from " + t.Name + " SRC order by SRC.DD_REPL_DB, SRC.DD_REPL_KEY";
}

// Writes the rows of the item's tables as take-over operations, numbered from the first id,
// counting them in the outcome and the progress.
struct TSnapshotRows {
    TReplicator& R;
    TFIBTransaction& Read;
    TLogTransportWriter& Writer;
    TProgressCounter& Progress;
    TSnapshotOutcome& Outcome;
    long long Id;
    long long Counter = 0;

    void Write(itemtables::TItemTable t) {
        capture::ReadColumnForms(R.WorkDB(), &Read, fib::UpperAscii(t.Name), t.Fields);
        TFIBQuery rows(R.WorkDB(), &Read);
        rows.SetParamCheck(false);
        rows.SetSQL(RowSelect(t));
        rows.ExecQuery();
        TFIBQuery condition(R.WorkDB(), &Read);
        condition.SetParamCheck(false);
        for (; !rows.Eof(); rows.Next()) {
            Progress.Report(++Counter);
            R.JobCounts().Examined = Counter;
            const std::int32_t opId = static_cast<std::int32_t>(Id++);
            if (rows.Fields(0).IsNull() || rows.Fields(1).IsNull()) {
                ++Outcome.Skipped;
                ++R.JobCounts().Skipped;
                continue;
            }
            TLogOperation op{opId, t.Name, 'S', rows.Fields(0).AsInteger(), rows.Fields(1).AsInteger()};
            if (!Passes(condition, t, op)) continue;
            Writer.WriteOperation(op);
            for (std::size_t i = 0; i < t.Fields.size(); ++i)
                Writer.WriteValue(logtransport::MakeValue(t.Fields[i].Name, opId, {},
                                                          valueform::FromField(rows.Fields(static_cast<int>(i) + 2))));
            ++Outcome.Rows;
            ++R.JobCounts().Written;
        }
        rows.Close();
    }

    // Whether the row passes the table's condition of the item (one without passes).
    static bool Passes(TFIBQuery& condition, const itemtables::TItemTable& t, const TLogOperation& op) {
        if (t.Condition.empty()) return true;
        condition.SetSQL(t.Condition + " and (" + t.Name + ".Dd_Repl_Db=" + std::to_string(op.DdReplDb) + ") and (" +
                         t.Name + ".Dd_Repl_Key=" + std::to_string(op.DdReplKey) + ")");
        condition.ExecQuery();
        const bool passes = !condition.Eof();
        condition.Close();
        return passes;
    }
};

// The gaps (of a whole item's snapshot) and the history row are committed together, or
// neither stays.
void RecordHistory(TReplicator& r, std::int32_t itemId, const std::vector<exportgaps::TGap>* waiting,
                   const TSnapshotOutcome& outcome) {
    TFIBQuery savepoint(r.ConfigDB(), r.CfgTran());
    savepoint.SetSQL("savepoint DD_SNAPSHOT_HISTORY");
    savepoint.ExecQuery();
    try {
        if (waiting) exportgaps::Replace(*r.ConfigDB(), *r.CfgTran(), itemId, *waiting);
        takeover::Record(r.ConfigDB(), r.CfgTran(), itemId, outcome.FirstId, outcome.EndLogId);
    } catch (const std::exception&) {
        try {
            savepoint.SetSQL("rollback to savepoint DD_SNAPSHOT_HISTORY");
            savepoint.ExecQuery();
        } catch (const std::exception&) {
            // The connection itself failed; the server drops the uncommitted part.
        }
        throw;
    }
}

// The item's tables that the snapshot takes (all when none is named), referenced ones first.
std::vector<itemtables::TItemTable> ChosenTables(TReplicator& r, std::int32_t itemId,
                                                 const std::vector<std::string>& tables) {
    if (sqlnumber::SelectForId(r.ConfigDB(), r.CfgTran(), "select count(*) from DD_REPL_ITEMS where ID = :Id", itemId) == 0)
        throw EFIBError("Replication item " + std::to_string(itemId) + " does not exist; nothing was written");
    return itemtables::ReferencedFirst(
        itemtables::ChooseTables(itemtables::ReadItemTables(r.ConfigDB(), r.CfgTran(), itemId), tables, itemId));
}

// A snapshot of the whole item takes the place of its exports up to its read, gaps
// included: ids its read does not see are awaited as an export would await them. As for an
// export, the work transaction is renewed and the oldest active transaction read before the
// log is, so that a gap let go here is one whose owners had ended.
struct TGapsBefore {
    std::vector<exportgaps::TGap> Gaps;
    std::int64_t OldestActive = 0;
};
TGapsBefore GapsBeforeRead(TReplicator& r, std::int32_t itemId) {
    if (r.Tran()->Active()) r.Tran()->CommitRetaining();
    TGapsBefore before;
    before.Gaps = exportgaps::Read(*r.ConfigDB(), *r.CfgTran(), itemId);
    before.OldestActive = exportgaps::OldestActiveTransaction(*r.WorkDB());
    return before;
}

}  // namespace

bool CreateSnapshot(TReplicator& r, std::ostream* stream, std::int32_t itemId, const std::vector<std::string>& tables,
                    TSnapshotOutcome& outcome) {
    r.StartJob(TJobOperation::CreateSnapshot);
    outcome = {};
    try {
        r.CheckWorkSide();
        r.CheckConfigSide();
        const auto chosen = ChosenTables(r, itemId, tables);
        const bool wholeItem = tables.empty();
        preparedside::Require(r.WorkDB(), r.Tran(), "sender");

        const TGapsBefore before = wholeItem ? GapsBeforeRead(r, itemId) : TGapsBefore{};

        // One consistent read: the rows and the last change-log id it sees belong together.
        TFIBTransaction read(r.WorkDB());
        read.TRParams() = {"concurrency", "nowait", "read"};
        read.StartTransaction();
        auto Number = [&](const std::string& sql) { return sqlnumber::Select(r.WorkDB(), &read, sql); };
        const long long endLogId = Number("select max(ID) from DD_LOG");
        std::vector<exportgaps::TGap> waiting;
        if (wholeItem)
            waiting = exportgaps::WaitingAfter(*r.WorkDB(), read, before.Gaps, exporthistory::Position(*r.ConfigDB(), *r.CfgTran(), itemId),
                                               static_cast<std::int32_t>(endLogId), before.OldestActive);
        long long total = 0;
        for (const auto& t : chosen) total += Number("select count(*) from " + t.Name);

        const long long first = takeover::FirstId(r.ConfigDB(), r.CfgTran(), itemId, total);
        outcome.FirstId = static_cast<std::int32_t>(first);

        const std::vector<TGeneratorValue> generators = itemgenerators::ReadValues(r, read, itemId);
        TTransportOutput output(r, stream);
        TLogTransportWriter writer(output.Stream());
        for (const auto& generator : generators) writer.WriteGenerator(generator);
        TProgressCounter progress(r, "Create snapshot: row ", total);
        TSnapshotRows rows{r, read, writer, progress, outcome, first};
        for (const itemtables::TItemTable& t : chosen) rows.Write(t);
        read.Commit();
        output.Finish();

        // The item continues after the consistent read; a snapshot of some tables keeps its
        // position, so that the other tables' changes still travel.
        outcome.EndLogId = wholeItem ? static_cast<std::int32_t>(endLogId) : exporthistory::Position(*r.ConfigDB(), *r.CfgTran(), itemId);
        outcome.PositionMoved = wholeItem;
        r.ReportProgress("Update history list");
        RecordHistory(r, itemId, wholeItem ? &waiting : nullptr, outcome);
        r.FinishJob("Create snapshot");
        return true;
    } catch (const std::exception& e) {
        r.FailJob(e);
        r.FinishJob("Create snapshot");
        return false;
    }
}

std::string SummaryText(std::int32_t itemId, const TSnapshotOutcome& outcome) {
    return "Snapshot of item " + std::to_string(itemId) + ": " + std::to_string(outcome.Rows) + " row(s); " +
           (outcome.PositionMoved ? "the item's exports continue after operation "
                                  : "some tables only: the item's exports still continue after operation ") +
           std::to_string(outcome.EndLogId);
}

std::string SkippedText(const TSnapshotOutcome& outcome) {
    if (outcome.Skipped <= 0) return {};
    return std::to_string(outcome.Skipped) + " row(s) without a row identity (DD_REPL_DB, DD_REPL_KEY) were left out";
}

}  // namespace snapshot
