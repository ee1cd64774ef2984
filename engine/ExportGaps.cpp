/*
 * Keeps, for each replication item, the change-log id spans that earlier exports passed without a
 * committed row, in a configuration table made only when first needed. Ranges turns the stored
 * gaps and the item's start point into spans to read. TMissingIds is fed the ids found in one
 * span, in rising order, and collects those not seen. KeepWaiting then picks which of them become
 * the next stored gaps. WaitingAfter runs that same path over a plain id query, and
 * CountNotExported adds the rows that have filled stored gaps to those beyond the last export.
 */
#include "engine/ExportGaps.h"

#include <algorithm>

#include "engine/MetadataAddition.h"
#include "fib/FIBConnect.h"
#include "fib/FIBError.h"

namespace exportgaps {

namespace {

// Dialect 1 has no 64-bit integer: transaction numbers are kept as double precision,
// exact far beyond any number a server issues.
const char* const kCreateTable =
    "create table DD_REPL_GAPS (REPL_ITEM_ID integer not null, FIRST_LOG_ID integer not null, "
    "LAST_LOG_ID integer not null, SEEN_BEFORE_TRANSACTION double precision not null)";
const char* const kCreateIndex = "create index DD_REPL_GAPS_ITEM on DD_REPL_GAPS (REPL_ITEM_ID, FIRST_LOG_ID)";

// Looked up through the caller's transaction, so Read and Replace decide by what that transaction
// sees.
bool TableExists(TFIBDatabase& config, TFIBTransaction& tr) {
    TFIBQuery q(&config, &tr);
    q.SetSQL("select 1 from RDB$RELATIONS where RDB$RELATION_NAME = 'DD_REPL_GAPS'");
    q.ExecQuery();
    return !q.Eof();
}

// The configuration schema stays as it was: the table comes with the first export that has
// a gap to remember. Two exporters creating it at once: the second finds it made.
void CreateTable(TFIBDatabase& config) {
    // The callback names what is still missing: nothing once the table exists, otherwise the table
    // and its index.
    metadata::AddMissing(config, [&](TFIBTransaction& tr) {
        return TableExists(config, tr) ? std::vector<std::string>{} : std::vector<std::string>{kCreateTable, kCreateIndex};
    });
}

}  // namespace

// A database without the table gives an empty list; gaps come ordered by first id, and Ranges
// keeps that order.
std::vector<TGap> Read(TFIBDatabase& config, TFIBTransaction& tr, std::int32_t item) {
    std::vector<TGap> gaps;
    if (!TableExists(config, tr)) return gaps;
    TFIBQuery q(&config, &tr);
    q.SetSQL("select FIRST_LOG_ID, LAST_LOG_ID, SEEN_BEFORE_TRANSACTION from DD_REPL_GAPS where REPL_ITEM_ID = "
             ":Item order by FIRST_LOG_ID");
    q.ParamByName("Item").SetAsInteger(item);
    for (q.ExecQuery(); !q.Eof(); q.Next())
        gaps.push_back({q.Fields(0).AsInteger(), q.Fields(1).AsInteger(),
                        static_cast<std::int64_t>(q.Fields(2).AsDouble())});
    return gaps;
}

// All of the item's rows are deleted and the given list is inserted in the caller's transaction,
// so its commit or rollback covers both. With no table and no gaps nothing is created.
void Replace(TFIBDatabase& config, TFIBTransaction& tr, std::int32_t item, const std::vector<TGap>& gaps) {
    if (!TableExists(config, tr)) {
        if (gaps.empty()) return;
        CreateTable(config);
    }
    TFIBQuery q(&config, &tr);
    q.SetSQL("delete from DD_REPL_GAPS where REPL_ITEM_ID = :Item");
    q.ParamByName("Item").SetAsInteger(item);
    q.ExecQuery();
    q.SetSQL("insert into DD_REPL_GAPS (REPL_ITEM_ID, FIRST_LOG_ID, LAST_LOG_ID, SEEN_BEFORE_TRANSACTION) values "
             "(:Item, :First, :Last, :Seen)");
    for (const TGap& gap : gaps) {
        q.ParamByName("Item").SetAsInteger(item);
        q.ParamByName("First").SetAsInteger(gap.First);
        q.ParamByName("Last").SetAsInteger(gap.Last);
        q.ParamByName("Seen").SetAsDouble(static_cast<double>(gap.SeenBefore));
        q.ExecQuery();
    }
}

// Counts rows that have since committed inside the gaps, clipped at upTo: with gap 10..20 and upTo
// 15 only ids 10..15 count, and a gap starting above 15 is skipped.
std::int64_t CountCommitted(TFIBDatabase& work, TFIBTransaction& tr, const std::vector<TGap>& gaps,
                            std::int32_t upTo) {
    std::int64_t count = 0;
    TFIBQuery q(&work, &tr);
    q.SetSQL("select count(*) from DD_LOG where ID between :First and :Last");
    for (const TGap& gap : gaps) {
        if (gap.First > upTo) continue;
        q.ParamByName("First").SetAsInteger(gap.First);
        q.ParamByName("Last").SetAsInteger(std::min(gap.Last, upTo));
        q.ExecQuery();
        count += q.Fields(0).AsInt64();
        q.Close();
    }
    return count;
}

// Rows beyond lastExported plus rows that filled gaps at or below it; the clipping in
// CountCommitted keeps a row from being counted twice.
std::int64_t CountNotExported(TFIBDatabase& work, TFIBTransaction& workTr, TFIBDatabase& config,
                              TFIBTransaction& configTr, std::int32_t item, std::int32_t lastExported) {
    TFIBQuery q(&work, &workTr);
    q.SetSQL("select count(*) from DD_LOG where ID > :LastId");
    q.ParamByName("LastId").SetAsInteger(lastExported);
    q.ExecQuery();
    const std::int64_t beyond = q.Fields(0).AsInt64();
    q.Close();
    return beyond + CountCommitted(work, workTr, Read(config, configTr, item), lastExported);
}

// A transaction of its own is started and committed here, so the caller's transactions are left as
// they were.
std::int64_t OldestActiveTransaction(TFIBDatabase& work) {
    TFIBTransaction own(&work);
    own.TRParams() = fib::DefaultTransactionParams();
    own.StartTransaction();
    TFIBQuery q(&work, &own);
    q.SetSQL("select MON$OLDEST_ACTIVE from MON$DATABASE");
    q.ExecQuery();
    const auto oldest = static_cast<std::int64_t>(q.Fields(0).AsDouble());
    q.Close();
    own.Commit();
    return oldest;
}

// The caller's own transaction number; a span read in it records this as the transaction that saw
// it empty.
std::int64_t CurrentTransaction(TFIBDatabase& db, TFIBTransaction& tr) {
    TFIBQuery q(&db, &tr);
    q.SetSQL("select current_transaction from RDB$DATABASE");
    q.ExecQuery();
    return static_cast<std::int64_t>(q.Fields(0).AsDouble());
}

// Each stored gap starting at or below both startPoint and upTo becomes a span from just before
// its first id, clipped to startPoint and upTo, with its own SeenBefore; the span beyond
// startPoint comes last. Example: gaps 5..7 and 12..15, startPoint 14, upTo INT32_MAX give (4,7],
// (11,14] and (14,INT32_MAX].
std::vector<TRange> Ranges(const std::vector<TGap>& gaps, std::int32_t startPoint, std::int64_t seenBefore,
                           std::int32_t upTo) {
    std::vector<TRange> ranges;
    for (const auto& gap : gaps)
        if (gap.First <= startPoint && gap.First <= upTo)
            ranges.push_back({gap.First - 1, std::min({gap.Last, startPoint, upTo}), gap.SeenBefore, false});
    ranges.push_back({startPoint, upTo, seenBefore, true});
    return ranges;
}

void KeepWaiting(const TRange& range, TMissingIds& missing, std::int64_t oldestActive,
                 std::vector<TGap>& waiting) {
    // Beyond the start there is no EndAt: ids above the last row read are not reached yet, not
    // missing.
    if (range.BeyondStart) {
        waiting.insert(waiting.end(), missing.Gaps().begin(), missing.Gaps().end());
        return;
    }
    // In an old gap, a missing piece is kept only while its SeenBefore is above the oldest active
    // transaction; otherwise no open transaction can still fill it.
    missing.EndAt(range.UpTo);
    for (const auto& gap : missing.Gaps())
        if (gap.SeenBefore > oldestActive) waiting.push_back(gap);
}

std::vector<TGap> WaitingAfter(TFIBDatabase& work, TFIBTransaction& tr, const std::vector<TGap>& gaps,
                               std::int32_t startPoint, std::int32_t upTo, std::int64_t oldestActive) {
    std::vector<TGap> waiting;
    TFIBQuery ids(&work, &tr);
    ids.SetSQL("select ID from DD_LOG where (ID > :LastId) and (ID <= :UpTo) order by ID");
    for (const TRange& range : Ranges(gaps, startPoint, CurrentTransaction(work, tr), upTo)) {
        TMissingIds missing(static_cast<std::int64_t>(range.After) + 1, range.SeenBefore);
        ids.ParamByName("LastId").SetAsInteger(range.After);
        ids.ParamByName("UpTo").SetAsInteger(range.UpTo);
        for (ids.ExecQuery(); !ids.Eof(); ids.Next()) missing.Seen(ids.Fields(0).AsInteger());
        ids.Close();
        KeepWaiting(range, missing, oldestActive, waiting);
    }
    return waiting;
}

// An empty span (first > last) adds nothing; a span that follows the last gap directly with the
// same SeenBefore extends it.
void TMissingIds::Add(std::int64_t first, std::int64_t last) {
    if (first > last) return;
    if (!FGaps.empty() && FGaps.back().Last + 1 == first && FGaps.back().SeenBefore == FSeenBefore) {
        FGaps.back().Last = static_cast<std::int32_t>(last);
        return;
    }
    FGaps.push_back({static_cast<std::int32_t>(first), static_cast<std::int32_t>(last), FSeenBefore});
}

// Ids must come rising; a repeated or lower id changes nothing. Example: FNext 11, Seen(14)
// records 11..13 missing and sets FNext to 15.
void TMissingIds::Seen(std::int64_t id) {
    if (id < FNext) return;
    Add(FNext, id - 1);
    FNext = id + 1;
}

// When last is below FNext, nothing is added and FNext stays as it was.
void TMissingIds::EndAt(std::int64_t last) {
    Add(FNext, last);
    FNext = std::max(FNext, last + 1);
}

}  // namespace exportgaps
