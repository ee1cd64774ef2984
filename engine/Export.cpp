// Export: the change log beyond the item's last export, filtered by its data flows
// and export conditions, into a log-transport file; then a history row.
#include <algorithm>
#include <climits>
#include <map>
#include <optional>
#include <vector>

#include "engine/ExportGaps.h"
#include "engine/ExportHistory.h"
#include "engine/ItemGenerators.h"
#include "engine/LogCursor.h"
#include "engine/LogTransport.h"
#include "engine/Replicator.h"
#include "engine/SlotSql.h"
#include "engine/SqlText.h"
#include "engine/TransportStream.h"
#include "engine/ValueForm.h"
#include "fib/FIBError.h"

namespace {

// The item's export condition and configured fields for one table.
struct TTableRule {
    std::string Condition;            // COND_TEXT, empty when the table has none
    std::vector<std::string> Fields;  // configured field names, trimmed, one per DD_FIELDS row
};

// The rules of the item's tables. A table's rule is read once per run: it cannot change in
// between for this item, and reading it per row dominated the run.
class TTableRules {
public:
    TTableRules(TReplicator& replicator, std::int32_t item) : FReplicator(replicator), FItem(item) {
        slotsql::Set(replicator.FieldsQuery(),
                     "select f.Name from dd_subscriptions s, dd_tables t, dd_fields f where (s.Rep_Item_Id=:item) "
                     "and (t.Publication_Id=s.Publication_id) and (t.Name=:tbl) and (f.table_id=t.id) order by "
                     "s.Rep_Item_id, t.Name, t.Publication_id, f.Table_id");
    }

    // The rule of the table, by TABLE_NAME as stored.
    const TTableRule& For(const std::string& tableName) {
        auto rule = FRules.find(tableName);
        if (rule == FRules.end()) rule = FRules.emplace(tableName, Read(tableName)).first;
        return rule->second;
    }

    // Whether the operation's row meets the rule's condition (every row does when it has none).
    bool Passes(const TTableRule& rule, const TLogOperation& op, const std::string& table) {
        if (rule.Condition.empty()) return true;
        TFIBQuery& work = FReplicator.WorkQuery();
        slotsql::Run(work, rule.Condition + " and (" + table + ".Dd_Repl_Db=" + std::to_string(op.DdReplDb) +
                               ") and (" + table + ".Dd_Repl_Key=" + std::to_string(op.DdReplKey) + ")");
        const bool passes = !work.Eof();
        work.Close();
        return passes;
    }

private:
    TTableRule Read(const std::string& tableName) {
        TTableRule rule;
        TFIBQuery& config = FReplicator.ConfigQuery();
        slotsql::Set(config,
                     "select * from dd_repl_conditions where (Table_Name = :TableName) and (Repl_Items_Id = "
                     ":ReplItem)");
        config.Prepare();
        config.ParamByName("ReplItem").SetAsInteger(FItem);
        config.ParamByName("TableName").SetAsString(tableName);
        config.ExecQuery();
        if (!config.Eof()) rule.Condition = config.FieldByName("COND_TEXT").AsString();
        config.Close();
        TFIBQuery& fields = FReplicator.FieldsQuery();
        fields.Close();
        fields.ParamByName("tbl").SetAsString(fib::Trim(tableName));
        fields.ParamByName("item").SetAsInteger(FItem);
        for (fields.ExecQuery(); !fields.Eof(); fields.Next())
            rule.Fields.push_back(fib::Trim(fields.FieldByName("NAME").AsString()));
        fields.Close();
        return rule;
    }

    TReplicator& FReplicator;
    std::int32_t FItem;
    std::map<std::string, TTableRule> FRules;
};

// Builds the operations of an open log cursor: an operation from its rows, each row one of
// its values in the order they were stored.
class TOperationBuilder {
public:
    explicit TOperationBuilder(TFIBQuery& cursor)
        : FCursor(cursor), FLog(cursor), FLogId(cursor.FieldByName("DD_LOG_ID")),
          FOld(cursor.FieldByName("OLD_VALUE")), FOldBlob(cursor.FindField("OLD_BLOB")),
          FNewBlob(cursor.FindField("NEW_BLOB")), FOldDouble(cursor.FindField("OLD_DOUBLE")),
          FNewDouble(cursor.FindField("NEW_DOUBLE")) {}

    // Reads the operation the cursor stands on and moves the cursor past its rows.
    void Read() {
        FOperation.Id = FLog.Id.AsInteger();
        FOperation.TableName = FLog.TableName.AsString();
        const std::string oper = FLog.Oper.AsString();
        FOperation.Oper = oper.empty() ? '\0' : oper[0];
        FOperation.DdReplDb = FLog.DdReplDb.AsInteger();
        FOperation.DdReplKey = FLog.DdReplKey.AsInteger();
        FValues.clear();
        FNames.clear();
        for (; !FCursor.Eof() && FLog.Id.AsInteger() == FOperation.Id; FCursor.Next()) {
            if (FLog.FieldName.IsNull()) continue;  // an operation without values
            FValues.push_back(logtransport::MakeValue(FLog.FieldName.AsString(), FLogId.AsInteger(),
                                                      valueform::FromColumns(FOld, FOldBlob, FOldDouble),
                                                      valueform::FromColumns(FLog.NewValue, FNewBlob, FNewDouble)));
            FNames.push_back(fib::Trim(FValues.back().FieldName));
        }
    }

    const TLogOperation& Operation() const { return FOperation; }

    // The values to write for the configured fields: each field takes its matches in turn
    // (a field configured twice sends its values twice).
    const std::vector<const TLogValue*>& Selected(const std::vector<std::string>& fields) {
        FSelected.clear();
        for (const auto& configured : fields)
            for (std::size_t v = 0; v < FValues.size(); ++v)
                if (FNames[v] == configured) FSelected.push_back(&FValues[v]);
        return FSelected;
    }

private:
    TFIBQuery& FCursor;
    const TLogCursorFields FLog;
    TFIBField& FLogId;
    TFIBField& FOld;
    TFIBField* FOldBlob;
    TFIBField* FNewBlob;
    TFIBField* FOldDouble;
    TFIBField* FNewDouble;
    TLogOperation FOperation;
    std::vector<TLogValue> FValues;
    std::vector<std::string> FNames;  // the values' field names, trimmed
    std::vector<const TLogValue*> FSelected;
};

// Writes an operation with its selected values; a delete is written again after them. True
// when anything was written.
bool WriteOperation(TLogTransportWriter& writer, const TLogOperation& op,
                    const std::vector<const TLogValue*>& values) {
    if (!values.empty()) writer.WriteOperation(op);
    for (const TLogValue* value : values) writer.WriteValue(*value);
    if (op.Oper == 'D') writer.WriteOperation(op);
    return !values.empty() || op.Oper == 'D';
}

// What an export took from the change log.
struct TExportRead {
    std::int32_t LastId = 0;                // the highest id read beyond the item's position
    std::optional<std::int32_t> LowestLate;  // the lowest id taken from a gap
    std::vector<exportgaps::TGap> Gaps;     // the gaps before this export
    std::vector<exportgaps::TGap> Waiting;  // the gaps after it
};

// One export's read of the change log: the item's gaps and everything beyond its position,
// in one snapshot of the work database.
//
// A change-log id is taken when the trigger runs, but its row shows only when its
// transaction commits, and transactions commit in any order. Ids the item's earlier exports
// passed without a committed row (gaps) are looked at again; ids below the oldest
// transaction that may still be active belong to no open transaction any more: a gap of them
// that is still empty was rolled back and is no longer waited for. That number is read
// before the log is, so whatever committed before it is in the log's view. The work
// transaction is renewed first so that it is never older than a gap.
//
// The log is read in one snapshot: a change it shows has every earlier change of the same
// row with it (the row was locked until that one committed), so the changes of a row travel
// in their order.
class TLogExport {
public:
    TLogExport(TReplicator& replicator, std::int32_t item, std::int32_t startPoint)
        : FReplicator(replicator), FItem(item), FSnapshot(replicator.WorkDB()) {
        if (replicator.Tran()->Active()) replicator.Tran()->CommitRetaining();
        FRead.Gaps = exportgaps::Read(*replicator.ConfigDB(), *replicator.CfgTran(), item);
        FOldestActive = exportgaps::OldestActiveTransaction(*replicator.WorkDB());
        FSnapshot.TRParams() = {"concurrency", "read", "nowait"};
        FSnapshot.StartTransaction();
        const std::int64_t seenBefore = exportgaps::CurrentTransaction(*replicator.WorkDB(), FSnapshot);
        FRanges = exportgaps::Ranges(FRead.Gaps, startPoint, seenBefore, INT32_MAX);
        // Read after the snapshot began: every number a row of the file took was given before.
        FGenerators = itemgenerators::ReadValues(replicator, FSnapshot, item);
    }

    // Writes the operations the item takes, in id order, and ends the snapshot.
    const TExportRead& WriteTo(TLogTransportWriter& writer) {
        TFIBQuery cursor(FReplicator.WorkDB(), &FSnapshot);
        TProgressCounter progress(FReplicator, "Create Log-transport: operation ", CountRows(cursor));
        // A change log prepared before the typed value columns existed has only the texts.
        const bool typedColumns = valueform::HasTypedColumns(FReplicator, "DD_LOG_VALUES");
        cursor.SetSQL(std::string("select l.ID, l.TABLE_NAME, l.OPER, l.DD_REPL_DB, l.DD_REPL_KEY, v.FIELD_NAME, "
                                  "v.DD_LOG_ID, v.OLD_VALUE, v.NEW_VALUE") +
                      (typedColumns ? ", v.OLD_BLOB, v.NEW_BLOB, v.OLD_DOUBLE, v.NEW_DOUBLE" : "") +
                      " from dd_log l left join dd_log_values v on (v.DD_LOG_ID = l.ID) where (l.Id > :LastId) "
                      "and (l.Id <= :UpTo) order by l.Id");
        for (const auto& generator : FGenerators) writer.WriteGenerator(generator);
        TTableRules rules(FReplicator, FItem);
        std::int32_t counter = 0;
        for (const auto& range : FRanges) {
            exportgaps::TMissingIds missing(static_cast<std::int64_t>(range.After) + 1, range.SeenBefore);
            Open(cursor, range);
            TOperationBuilder builder(cursor);
            while (!cursor.Eof()) {
                builder.Read();
                const TLogOperation& op = builder.Operation();
                const TTableRule& rule = rules.For(op.TableName);
                if (rules.Passes(rule, op, fib::Trim(op.TableName)) &&
                    WriteOperation(writer, op, builder.Selected(rule.Fields)))
                    ++FReplicator.JobCounts().Written;
                Passed(range, op.Id, missing);
                FReplicator.JobCounts().Examined = ++counter;
                progress.Report(counter);
            }
            cursor.Close();
            exportgaps::KeepWaiting(range, missing, FOldestActive, FRead.Waiting);
        }
        FSnapshot.Commit();
        return FRead;
    }

private:
    static void Open(TFIBQuery& cursor, const exportgaps::TRange& range) {
        cursor.ParamByName("LastId").SetAsInteger(range.After);
        cursor.ParamByName("UpTo").SetAsInteger(range.UpTo);
        cursor.ExecQuery();
    }

    // The change-log rows of the ranges, for the progress total.
    std::int64_t CountRows(TFIBQuery& cursor) {
        cursor.SetSQL("select count(*) as LOG_SIZE from dd_log where (Id > :LastId) and (Id <= :UpTo)");
        std::int64_t rows = 0;
        for (const auto& range : FRanges) {
            Open(cursor, range);
            rows += cursor.FieldByName("LOG_SIZE").AsInt64();
            cursor.Close();
        }
        return rows;
    }

    void Passed(const exportgaps::TRange& range, std::int32_t id, exportgaps::TMissingIds& missing) {
        missing.Seen(id);
        if (range.BeyondStart)
            FRead.LastId = id;
        else if (!FRead.LowestLate)
            FRead.LowestLate = id;
    }

    TReplicator& FReplicator;
    std::int32_t FItem;
    TFIBTransaction FSnapshot;
    std::int64_t FOldestActive = 0;
    std::vector<exportgaps::TRange> FRanges;
    std::vector<TGeneratorValue> FGenerators;  // the item's generators, written first
    TExportRead FRead;
};

// The history row and the gaps an export leaves, written together under a savepoint that a
// failure rolls back. The history row names the lowest and highest id the file was made of;
// its end is where the next export continues.
class THistoryUpdate {
public:
    explicit THistoryUpdate(TReplicator& replicator) : FReplicator(replicator) {}

    void Write(std::int32_t item, std::int32_t startPoint, const TExportRead& read) {
        const bool history = read.LastId >= startPoint || read.LowestLate;
        if (!history && read.Waiting == read.Gaps) return;
        TFIBQuery& config = FReplicator.ConfigQuery();
        slotsql::Run(config, "savepoint DD_EXPORT_HISTORY");
        FPending = true;
        exportgaps::Replace(*FReplicator.ConfigDB(), *FReplicator.CfgTran(), item, read.Waiting);
        if (history) {
            FReplicator.ReportProgress("Update history list");
            std::int64_t first = static_cast<std::int64_t>(startPoint) + 1;
            if (read.LowestLate) first = std::min<std::int64_t>(first, *read.LowestLate);
            slotsql::Run(config,
                         "insert into dd_repl_history (Id, Beg_Log_Id, End_Log_Id, Repl_Date, Repl_Item_Id) values "
                         "(Gen_Id(Gen_dd_Repl_History_Kod, 1), " +
                             std::to_string(first) + "," +
                             std::to_string(read.LastId >= startPoint ? read.LastId : startPoint) + ",\"" +
                             sqltext::HistoryTimestampText() + "\"," + std::to_string(item) + ")");
        }
        FReplicator.CfgTran()->CommitRetaining();
        FPending = false;
        config.Close();
    }

    // After a failure: neither the history row nor the gaps of a failed export may stay behind.
    void Undo() {
        if (!FPending) return;
        try {
            slotsql::Run(FReplicator.ConfigQuery(), "rollback to savepoint DD_EXPORT_HISTORY");
        } catch (const std::exception&) {
            try {
                FReplicator.CfgTran()->RollbackRetaining();
            } catch (const std::exception&) {
                // The connection itself failed; the server drops the uncommitted part.
            }
        }
    }

private:
    TReplicator& FReplicator;
    bool FPending = false;  // the history statements ran and wait for their commit
};

}  // namespace

bool TReplicator::CreateLogTransport(std::ostream* Stream, std::int32_t ReplItemId, std::int32_t StartOp) {
    StartJob(TJobOperation::CreateLogTransport);
    THistoryUpdate history(*this);
    try {
        CheckWorkSide();
        CheckConfigSide();
        TTransportOutput output(*this, Stream);
        TLogTransportWriter writer(output.Stream());

        std::int32_t startPoint = StartOp;
        if (StartOp < 0) {
            const auto latest = exporthistory::Latest(*ConfigDB(), *CfgTran(), ReplItemId);
            startPoint = latest ? static_cast<std::int32_t>(latest->Last) : 0;
        }
        FOutcome.StartPoint = startPoint;

        TLogExport log(*this, ReplItemId, startPoint);
        const TExportRead& read = log.WriteTo(writer);
        // Everything must be on disk before the history says it was exported.
        output.Finish();
        history.Write(ReplItemId, startPoint, read);
        CloseQueries();
        FinishJob("Create");
        return true;
    } catch (const std::exception& e) {
        FailJob(e);
        history.Undo();
        CloseQueries();
        FinishJob("Create");
        return false;
    }
}
