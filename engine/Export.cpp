// Export: the change log beyond the item's last export, filtered by its data flows
// and export conditions, into a log-transport file; then a history row.
#include <algorithm>
#include <climits>
#include <map>
#include <optional>
#include <vector>

#include "engine/ExportGaps.h"
#include "engine/ExportHistory.h"
#include "engine/LogCursor.h"
#include "engine/LogTransport.h"
#include "engine/Replicator.h"
#include "engine/SlotSql.h"
#include "engine/SqlText.h"
#include "engine/TransportStream.h"
#include "engine/ValueForm.h"
#include "fib/FIBError.h"

namespace {

struct TTableRule {
    std::string Condition;            // COND_TEXT, empty when the table has none
    std::vector<std::string> Fields;  // configured field names, trimmed, one per DD_FIELDS row
};

}  // namespace

bool TReplicator::CreateLogTransport(std::ostream* Stream, std::int32_t ReplItemId, std::int32_t StartOp) {
    StartJob(TJobOperation::CreateLogTransport);
    bool historyPending = false;  // the history statements ran and wait for their commit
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

        // A change-log id is taken when the trigger runs, but its row shows only when its
        // transaction commits, and transactions commit in any order. Ids the item's earlier
        // exports passed without a committed row (gaps) are looked at again; ids below the
        // oldest transaction that may still be active belong to no open transaction any more:
        // a gap of them that is still empty was rolled back and is no longer waited for. That
        // number is read before the log is, so whatever committed before it is in the log's
        // view. The work transaction is renewed first so that it is never older than a gap.
        if (Tran()->Active()) Tran()->CommitRetaining();
        std::vector<exportgaps::TGap> gaps = exportgaps::Read(*ConfigDB(), *CfgTran(), ReplItemId);
        const std::int64_t oldestActive = exportgaps::OldestActiveTransaction(*WorkDB());
        // The log is read in one snapshot: a change it shows has every earlier change of the
        // same row with it (the row was locked until that one committed), so the changes of a
        // row travel in their order.
        TFIBTransaction snapshot(WorkDB());
        snapshot.TRParams() = {"concurrency", "read", "nowait"};
        snapshot.StartTransaction();
        const std::int64_t seenBefore = exportgaps::CurrentTransaction(*WorkDB(), snapshot);

        const std::vector<exportgaps::TRange> ranges = exportgaps::Ranges(gaps, startPoint, seenBefore, INT32_MAX);

        TFIBQuery logCursor(WorkDB(), &snapshot);
        logCursor.SetSQL("select count(*) as LOG_SIZE from dd_log where (Id > :LastId) and (Id <= :UpTo)");
        std::int64_t logSize = 0;
        for (const auto& range : ranges) {
            logCursor.ParamByName("LastId").SetAsInteger(range.After);
            logCursor.ParamByName("UpTo").SetAsInteger(range.UpTo);
            logCursor.ExecQuery();
            logSize += logCursor.FieldByName("LOG_SIZE").AsInt64();
            logCursor.Close();
        }

        // The operations in order, each with its values in the order they were stored, in
        // one pass per range.
        // A change log prepared before the typed value columns existed has only the texts.
        const bool typedColumns = valueform::HasTypedColumns(*this, "DD_LOG_VALUES");
        logCursor.SetSQL(std::string("select l.ID, l.TABLE_NAME, l.OPER, l.DD_REPL_DB, l.DD_REPL_KEY, v.FIELD_NAME, "
                                     "v.DD_LOG_ID, v.OLD_VALUE, v.NEW_VALUE") +
                         (typedColumns ? ", v.OLD_BLOB, v.NEW_BLOB, v.OLD_DOUBLE, v.NEW_DOUBLE" : "") +
                         " from dd_log l left join dd_log_values v on (v.DD_LOG_ID = l.ID) where (l.Id > :LastId) "
                         "and (l.Id <= :UpTo) order by l.Id");
        SetSlotSQL(FieldsQuery(),
                   "select f.Name from dd_subscriptions s, dd_tables t, dd_fields f where (s.Rep_Item_Id=:item) "
                   "and (t.Publication_Id=s.Publication_id) and (t.Name=:tbl) and (f.table_id=t.id) order by "
                   "s.Rep_Item_id, t.Name, t.Publication_id, f.Table_id");

        // The item's export condition and configured fields for one table.
        auto ReadRule = [this](const std::string& tableName, std::int32_t item) {
            TTableRule rule;
            SetSlotSQL(ConfigQuery(),
                       "select * from dd_repl_conditions where (Table_Name = :TableName) and (Repl_Items_Id = "
                       ":ReplItem)");
            ConfigQuery().Prepare();
            ConfigQuery().ParamByName("ReplItem").SetAsInteger(item);
            ConfigQuery().ParamByName("TableName").SetAsString(tableName);
            ConfigQuery().ExecQuery();
            if (!ConfigQuery().Eof()) rule.Condition = ConfigQuery().FieldByName("COND_TEXT").AsString();
            ConfigQuery().Close();
            FieldsQuery().Close();
            FieldsQuery().ParamByName("tbl").SetAsString(Trim(tableName));
            FieldsQuery().ParamByName("item").SetAsInteger(item);
            for (FieldsQuery().ExecQuery(); !FieldsQuery().Eof(); FieldsQuery().Next())
                rule.Fields.push_back(Trim(FieldsQuery().FieldByName("NAME").AsString()));
            FieldsQuery().Close();
            return rule;
        };

        TProgressCounter progress(*this, "Create Log-transport: operation ", logSize);
        std::int32_t counter = 0;
        std::int32_t lastId = 0;
        std::optional<std::int32_t> lowestLate;  // the lowest id taken from a gap
        std::vector<exportgaps::TGap> waiting;     // the gaps after this export
        std::vector<TLogValue> values;
        std::vector<std::string> names;  // the values' field names, trimmed
        std::vector<const TLogValue*> matches;  // the values to write, in order
        std::map<std::string, TTableRule> rules;  // by TABLE_NAME as stored
        for (const auto& range : ranges) {
            const bool beyondStart = range.BeyondStart;
            exportgaps::TMissingIds missing(static_cast<std::int64_t>(range.After) + 1, range.SeenBefore);
            logCursor.ParamByName("LastId").SetAsInteger(range.After);
            logCursor.ParamByName("UpTo").SetAsInteger(range.UpTo);
            logCursor.ExecQuery();
            const TLogCursorFields log(logCursor);
            TFIBField& logIdField = logCursor.FieldByName("DD_LOG_ID");
            TFIBField& oldField = logCursor.FieldByName("OLD_VALUE");
            TFIBField* oldBlob = logCursor.FindField("OLD_BLOB");
            TFIBField* newBlob = logCursor.FindField("NEW_BLOB");
            TFIBField* oldDouble = logCursor.FindField("OLD_DOUBLE");
            TFIBField* newDouble = logCursor.FindField("NEW_DOUBLE");
            while (!logCursor.Eof()) {
                TLogOperation op;
                op.Id = log.Id.AsInteger();
                op.TableName = log.TableName.AsString();
                const std::string oper = log.Oper.AsString();
                op.Oper = oper.empty() ? '\0' : oper[0];
                op.DdReplDb = log.DdReplDb.AsInteger();
                op.DdReplKey = log.DdReplKey.AsInteger();
                const std::string table = Trim(op.TableName);

                values.clear();
                names.clear();
                for (; !logCursor.Eof() && log.Id.AsInteger() == op.Id; logCursor.Next()) {
                    if (log.FieldName.IsNull()) continue;  // an operation without values
                    values.push_back(MakeLogValue(log.FieldName.AsString(), logIdField.AsInteger(),
                                                  valueform::FromColumns(oldField, oldBlob, oldDouble),
                                                  valueform::FromColumns(log.NewValue, newBlob, newDouble)));
                    names.push_back(Trim(values.back().FieldName));
                }

                // A table's condition and field list are read once per run: they cannot
                // change in between for this item, and reading them per row dominated the run.
                auto rule = rules.find(op.TableName);
                if (rule == rules.end())
                    rule = rules.emplace(op.TableName, ReadRule(op.TableName, ReplItemId)).first;

                bool passes = true;
                if (!rule->second.Condition.empty()) {
                    RunSlotSQL(WorkQuery(), rule->second.Condition + " and (" + table + ".Dd_Repl_Db=" +
                                                std::to_string(op.DdReplDb) + ") and (" + table +
                                                ".Dd_Repl_Key=" + std::to_string(op.DdReplKey) + ")");
                    passes = !WorkQuery().Eof();
                    WorkQuery().Close();
                }

                if (passes) {
                    // Each configured field takes its matches in turn (a field configured twice
                    // sends its values twice).
                    matches.clear();
                    for (const auto& configured : rule->second.Fields)
                        for (std::size_t v = 0; v < values.size(); ++v)
                            if (names[v] == configured) matches.push_back(&values[v]);
                    if (!matches.empty()) writer.WriteOperation(op);
                    for (const TLogValue* value : matches) writer.WriteValue(*value);
                    if (op.Oper == 'D') writer.WriteOperation(op);
                    if (!matches.empty() || op.Oper == 'D') ++JobCounts().Written;
                }

                missing.Seen(op.Id);
                if (beyondStart)
                    lastId = op.Id;
                else if (!lowestLate)
                    lowestLate = op.Id;
                JobCounts().Examined = ++counter;
                progress.Report(counter);
            }
            logCursor.Close();
            exportgaps::KeepWaiting(range, missing, oldestActive, waiting);
        }
        snapshot.Commit();

        // Everything must be on disk before the history says it was exported.
        output.Finish();

        // The history row names the lowest and highest id the file was made of; its end is
        // where the next export continues. The gaps left are written with it, together.
        const bool history = lastId >= startPoint || lowestLate;
        if (history || waiting != gaps) {
            RunSlotSQL(ConfigQuery(), "savepoint DD_EXPORT_HISTORY");
            historyPending = true;
            exportgaps::Replace(*ConfigDB(), *CfgTran(), ReplItemId, waiting);
            if (history) {
                ReportProgress("Update history list");
                std::int64_t first = static_cast<std::int64_t>(startPoint) + 1;
                if (lowestLate) first = std::min<std::int64_t>(first, *lowestLate);
                RunSlotSQL(ConfigQuery(),
                           "insert into dd_repl_history (Id, Beg_Log_Id, End_Log_Id, Repl_Date, Repl_Item_Id) values "
                           "(Gen_Id(Gen_dd_Repl_History_Kod, 1), " +
                               std::to_string(first) + "," + std::to_string(lastId >= startPoint ? lastId : startPoint) +
                               ",\"" + HistoryTimestampText() + "\"," + std::to_string(ReplItemId) + ")");
            }
            CfgTran()->CommitRetaining();
            historyPending = false;
            ConfigQuery().Close();
        }
        CloseQueries();
        FinishJob("Create");
        return true;
    } catch (const std::exception& e) {
        FailJob(e);
        if (historyPending) {
            // Neither the history row nor the gaps of a failed export may stay behind.
            try {
                RunSlotSQL(ConfigQuery(), "rollback to savepoint DD_EXPORT_HISTORY");
            } catch (const std::exception&) {
                try {
                    CfgTran()->RollbackRetaining();
                } catch (const std::exception&) {
                    // The connection itself failed; the server drops the uncommitted part.
                }
            }
        }
        CloseQueries();
        FinishJob("Create");
        return false;
    }
}
