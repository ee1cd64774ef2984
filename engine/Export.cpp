// Export: the change log beyond the item's last export, filtered by its data flows
// and export conditions, into a log-transport file; then a history row.
#include <map>
#include <optional>
#include <vector>

#include "engine/LogCursor.h"
#include "engine/LogTransport.h"
#include "engine/Replicator.h"
#include "engine/SlotSql.h"
#include "engine/SqlText.h"
#include "engine/TransportStream.h"
#include "fib/FIBError.h"

namespace {

struct TTableRule {
    std::string Condition;            // COND_TEXT, empty when the table has none
    std::vector<std::string> Fields;  // configured field names, trimmed, one per DD_FIELDS row
};

// A value with '^' would end early when read back and put the reader out of step.
void CheckTransportable(const TLogOperation& op, const TLogValue& value) {
    if (value.OldValue.find(kValueTerminator) == std::string::npos &&
        value.NewValue.find(kValueTerminator) == std::string::npos)
        return;
    throw EFIBError("Operation " + std::to_string(op.Id) + ", table " + Trim(op.TableName) + ", field " +
                    Trim(value.FieldName) +
                    ": the value holds the character \"^\", which a log-transport file cannot carry. "
                    "Mend the value in DD_LOG_VALUES (DD_LOG_ID " +
                    std::to_string(op.Id) + ", FIELD_NAME " + Trim(value.FieldName) + ") and export again.");
}

}  // namespace

bool TReplicator::CreateLogTransport(std::ostream* Stream, std::int32_t ReplItemId, std::int32_t StartOp) {
    StartJob(TJobOperation::CreateLogTransport);
    try {
        CheckWorkSide();
        CheckConfigSide();
        TTransportOutput output(*this, Stream);
        TLogTransportWriter writer(output.Stream());

        std::int32_t startPoint = StartOp;
        if (StartOp < 0) {
            SetSlotSQL(ConfigQuery(),
                       "select End_Log_Id from dd_repl_history where (Repl_Item_Id = :ReplId) order by "
                       "Repl_Item_Id, REPL_DATE desc");
            ConfigQuery().Prepare();
            ConfigQuery().ParamByName("ReplId").SetAsInteger(ReplItemId);
            ConfigQuery().ExecQuery();
            startPoint = ConfigQuery().Eof() ? 0 : ConfigQuery().FieldByName("End_Log_Id").AsInteger();
        }
        ConfigQuery().Close();

        SetSlotSQL(LogQuery(), "select count(*) as LOG_SIZE from dd_log where (Id > :LastId)");
        LogQuery().ParamByName("LastId").SetAsInteger(startPoint);
        LogQuery().ExecQuery();
        const std::int32_t logSize = LogQuery().FieldByName("LOG_SIZE").AsInteger();
        LogQuery().Close();

        // The operations in order, each with its values in the order they were stored, in
        // one pass.
        SetSlotSQL(LogQuery(),
                   "select l.ID, l.TABLE_NAME, l.OPER, l.DD_REPL_DB, l.DD_REPL_KEY, v.FIELD_NAME, v.DD_LOG_ID, "
                   "v.OLD_VALUE, v.NEW_VALUE from dd_log l left join dd_log_values v on (v.DD_LOG_ID = l.ID) where "
                   "(l.Id > :LastId) order by l.Id");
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

        LogQuery().ParamByName("LastId").SetAsInteger(startPoint);
        LogQuery().ExecQuery();
        const TLogCursorFields log(LogQuery());
        TFIBField& logIdField = LogQuery().FieldByName("DD_LOG_ID");
        TFIBField& oldField = LogQuery().FieldByName("OLD_VALUE");
        TProgressCounter progress(*this, "Create Log-transport: operation ", logSize);
        std::int32_t counter = 0;
        std::int32_t lastId = 0;
        std::vector<TLogValue> values;
        std::vector<std::string> names;  // the values' field names, trimmed
        std::vector<const TLogValue*> matches;  // the values to write, in order
        std::map<std::string, TTableRule> rules;  // by TABLE_NAME as stored
        while (!LogQuery().Eof()) {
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
            for (; !LogQuery().Eof() && log.Id.AsInteger() == op.Id; LogQuery().Next()) {
                if (log.FieldName.IsNull()) continue;  // an operation without values
                values.push_back(
                    {log.FieldName.AsString(), logIdField.AsInteger(), oldField.AsString(), log.NewValue.AsString()});
                names.push_back(Trim(values.back().FieldName));
            }

            // A table's condition and field list are read once per run: they cannot
            // change in between for this item, and reading them per row dominated the run.
            auto rule = rules.find(op.TableName);
            if (rule == rules.end()) rule = rules.emplace(op.TableName, ReadRule(op.TableName, ReplItemId)).first;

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
                // sends its values twice). The records are written only when all of them can
                // travel, so a refused value leaves no part of its operation behind.
                matches.clear();
                for (const auto& configured : rule->second.Fields)
                    for (std::size_t v = 0; v < values.size(); ++v)
                        if (names[v] == configured) {
                            CheckTransportable(op, values[v]);
                            matches.push_back(&values[v]);
                        }
                if (!matches.empty()) writer.WriteOperation(op);
                for (const TLogValue* value : matches) writer.WriteValue(*value);
                if (op.Oper == 'D') writer.WriteOperation(op);
                if (!matches.empty() || op.Oper == 'D') ++JobCounts().Written;
            }

            lastId = op.Id;
            JobCounts().Examined = ++counter;
            progress.Report(counter);
        }

        // Everything must be on disk before the history says it was exported.
        output.Finish();

        if (lastId >= startPoint) {
            ReportProgress("Update history list");
            RunSlotSQL(ConfigQuery(),
                       "insert into dd_repl_history (Id, Beg_Log_Id, End_Log_Id, Repl_Date, Repl_Item_Id) values "
                       "(Gen_Id(Gen_dd_Repl_History_Kod, 1), " +
                           std::to_string(static_cast<std::int64_t>(startPoint) + 1) + "," + std::to_string(lastId) +
                           ",\"" + HistoryTimestampText() + "\"," + std::to_string(ReplItemId) + ")");
            CfgTran()->CommitRetaining();
            ConfigQuery().Close();
        }
        CloseQueries();
        FinishJob("Create");
        return true;
    } catch (const std::exception& e) {
        FailJob(e);
        CloseQueries();
        FinishJob("Create");
        return false;
    }
}
