#include "engine/Snapshot.h"

#include <algorithm>
#include <climits>
#include <map>
#include <set>

#include "engine/CaptureTriggerText.h"
#include "engine/LogTransport.h"
#include "engine/Replicator.h"
#include "engine/SchemaObjects.h"
#include "engine/SqlText.h"
#include "engine/TransportStream.h"
#include "fib/FIBError.h"
#include "fib/FIBQuery.h"
#include "fib/FIBTransaction.h"

namespace snapshot {

namespace {

struct TSnapshotTable {
    std::string Name;
    std::vector<TCaptureField> Fields;  // each configured name once, by name
    std::string Condition;              // the item's export condition, empty when none
};

// One number of a select on the configuration database (NULL reads as 0), :Id set.
long long ConfigNumber(TReplicator& r, const std::string& sql, std::int32_t id) {
    TFIBQuery q(r.ConfigDB(), r.CfgTran());
    q.SetSQL(sql);
    q.ParamByName("Id").SetAsInteger(id);
    q.ExecQuery();
    const long long n = q.Eof() || q.Fields(0).IsNull() ? 0 : q.Fields(0).AsInt64();
    q.Close();
    return n;
}

// The item's tables with their configured fields and conditions, by name.
std::vector<TSnapshotTable> ReadItemTables(TReplicator& r, std::int32_t itemId) {
    std::map<std::string, TSnapshotTable> byName;
    TFIBQuery q(r.ConfigDB(), r.CfgTran());
    q.SetSQL("select t.NAME as TNAME, f.NAME as FNAME, f.REF_TABLE_NAME as RT, f.REF_FIELD_NAME as RF from "
             "dd_subscriptions s, dd_tables t, dd_fields f where (s.Rep_Item_Id = :Id) and (t.Publication_Id = "
             "s.Publication_id) and (f.table_id = t.id) order by t.NAME, f.NAME");
    q.ParamByName("Id").SetAsInteger(itemId);
    for (q.ExecQuery(); !q.Eof(); q.Next()) {
        const std::string table = Trim(q.FieldByName("TNAME").AsString());
        TSnapshotTable& t = byName[table];
        t.Name = table;
        TCaptureField field{Trim(q.FieldByName("FNAME").AsString()), Trim(q.FieldByName("RT").AsString()),
                            Trim(q.FieldByName("RF").AsString())};
        const std::string upper = UpperAscii(field.Name);
        // The row identity travels in the operation itself.
        if (upper == "DD_REPL_DB" || upper == "DD_REPL_KEY") continue;
        if (std::none_of(t.Fields.begin(), t.Fields.end(), [&](const TCaptureField& f) { return f.Name == field.Name; }))
            t.Fields.push_back(field);
    }
    q.Close();
    std::vector<TSnapshotTable> tables;
    TFIBQuery c(r.ConfigDB(), r.CfgTran());
    c.SetSQL("select COND_TEXT from dd_repl_conditions where (Table_Name = :TableName) and (Repl_Items_Id = :Id)");
    for (auto& [name, table] : byName) {
        c.ParamByName("TableName").SetAsString(name);
        c.ParamByName("Id").SetAsInteger(itemId);
        c.ExecQuery();
        if (!c.Eof()) table.Condition = Trim(c.Fields(0).AsString());
        c.Close();
        tables.push_back(table);
    }
    return tables;
}

// Referenced tables before the tables that refer to them; a cycle is broken by name.
std::vector<TSnapshotTable> ReferencedFirst(std::vector<TSnapshotTable> tables) {
    std::vector<TSnapshotTable> ordered;
    std::set<std::string> placed, chosen;
    for (const auto& t : tables) chosen.insert(UpperAscii(t.Name));
    while (!tables.empty()) {
        auto ready = std::find_if(tables.begin(), tables.end(), [&](const TSnapshotTable& t) {
            return std::all_of(t.Fields.begin(), t.Fields.end(), [&](const TCaptureField& f) {
                const std::string ref = UpperAscii(f.RefTableName);
                return !f.IsReference() || ref == UpperAscii(t.Name) || !chosen.count(ref) || placed.count(ref);
            });
        });
        if (ready == tables.end()) ready = tables.begin();
        placed.insert(UpperAscii(ready->Name));
        ordered.push_back(*ready);
        tables.erase(ready);
    }
    return ordered;
}

std::vector<TSnapshotTable> ChooseTables(std::vector<TSnapshotTable> all, const std::vector<std::string>& wanted,
                                         std::int32_t itemId) {
    if (all.empty())
        throw EFIBError("Replication item " + std::to_string(itemId) + " sends no table; nothing was written");
    for (const auto& t : all) {
        if (!IsPlainIdentifier(t.Name)) throw EFIBError("Table \"" + t.Name + "\" of the item is not a plain name");
        for (const auto& f : t.Fields)
            if (!IsPlainIdentifier(f.Name) || (f.IsReference() && (!IsPlainIdentifier(f.RefTableName) ||
                                                                   !IsPlainIdentifier(f.RefFieldName))))
                throw EFIBError("Column \"" + t.Name + "." + f.Name + "\" of the item, or its lookup, is not a plain name");
    }
    if (wanted.empty()) return all;
    std::vector<TSnapshotTable> chosen;
    for (const auto& name : wanted) {
        const auto found = std::find_if(all.begin(), all.end(), [&](const TSnapshotTable& t) {
            return UpperAscii(t.Name) == UpperAscii(Trim(name));
        });
        if (found == all.end())
            throw EFIBError("Table " + name + " is not sent by replication item " + std::to_string(itemId) +
                            "; nothing was written");
        if (std::none_of(chosen.begin(), chosen.end(), [&](const TSnapshotTable& t) { return t.Name == found->Name; }))
            chosen.push_back(*found);
    }
    return chosen;
}

// The select of a table's rows with their values as the capture triggers write them.
std::string RowSelect(const TSnapshotTable& t) {
    std::string sql = "select SRC.DD_REPL_DB, SRC.DD_REPL_KEY";
    for (const auto& f : t.Fields)
        sql += ", " + (f.IsReference() ? ReferenceForm(f.RefTableName, f.RefFieldName, "SRC." + f.Name)
                                       : "cast(SRC." + f.Name + " as varchar(255))");
    return sql + " from " + t.Name + " SRC order by SRC.DD_REPL_DB, SRC.DD_REPL_KEY";
}

}  // namespace

bool CreateSnapshot(TReplicator& r, std::ostream* stream, std::int32_t itemId, const std::vector<std::string>& tables,
                    TSnapshotOutcome& outcome) {
    r.LastError.clear();
    outcome = {};
    try {
        r.CheckWorkSide();
        r.CheckConfigSide();
        if (ConfigNumber(r, "select count(*) from DD_REPL_ITEMS where ID = :Id", itemId) == 0)
            throw EFIBError("Replication item " + std::to_string(itemId) + " does not exist; nothing was written");
        const std::int32_t publisher = static_cast<std::int32_t>(
            ConfigNumber(r, "select PUBLISHER_ID from DD_REPL_ITEMS where ID = :Id", itemId));
        const auto chosen = ReferencedFirst(ChooseTables(ReadItemTables(r, itemId), tables, itemId));
        const bool wholeItem = tables.empty();
        RequireCurrentPreparation(r);

        // One consistent read: the rows and the last change-log id it sees belong together.
        TFIBTransaction read(r.WorkDB());
        read.TRParams() = {"concurrency", "nowait", "read"};
        read.StartTransaction();
        auto Number = [&](const std::string& sql) {
            TFIBQuery q(r.WorkDB(), &read);
            q.SetParamCheck(false);
            q.SetSQL(sql);
            q.ExecQuery();
            const long long n = q.Fields(0).IsNull() ? 0 : q.Fields(0).AsInt64();
            q.Close();
            return n;
        };
        const long long endLogId = Number("select max(ID) from DD_LOG");
        long long total = 0;
        for (const auto& t : chosen) total += Number("select count(*) from " + t.Name);

        // Ids below every earlier snapshot's of this sender.
        const long long below = std::min(
            0LL, ConfigNumber(r,
                              "select min(h.BEG_LOG_ID) from DD_REPL_HISTORY h, DD_REPL_ITEMS i where (i.ID = "
                              "h.REPL_ITEM_ID) and (i.PUBLISHER_ID = :Id)",
                              publisher));
        const long long first = below - total;
        if (first < INT32_MIN)
            throw EFIBError("The sender's snapshots have used up their operation ids; prepare the sender again");
        outcome.FirstId = static_cast<std::int32_t>(first);

        TTransportOutput output(r, stream);
        TLogTransportWriter writer(output.Stream());
        TProgressCounter progress(r, "Create snapshot: row ", " of " + std::to_string(total));
        long long id = first, counter = 0;
        for (const auto& t : chosen) {
            TFIBQuery rows(r.WorkDB(), &read);
            rows.SetParamCheck(false);
            rows.SetSQL(RowSelect(t));
            rows.ExecQuery();
            TFIBQuery condition(r.WorkDB(), &read);
            condition.SetParamCheck(false);
            for (; !rows.Eof(); rows.Next()) {
                progress.Report(++counter);
                const std::int32_t opId = static_cast<std::int32_t>(id++);
                if (rows.Fields(0).IsNull() || rows.Fields(1).IsNull()) {
                    ++outcome.Skipped;
                    continue;
                }
                TLogOperation op{opId, t.Name, 'S', rows.Fields(0).AsInteger(), rows.Fields(1).AsInteger()};
                if (!t.Condition.empty()) {
                    condition.SetSQL(t.Condition + " and (" + t.Name + ".Dd_Repl_Db=" + std::to_string(op.DdReplDb) +
                                     ") and (" + t.Name + ".Dd_Repl_Key=" + std::to_string(op.DdReplKey) + ")");
                    condition.ExecQuery();
                    const bool passes = !condition.Eof();
                    condition.Close();
                    if (!passes) continue;
                }
                std::vector<TLogValue> values;
                for (std::size_t i = 0; i < t.Fields.size(); ++i) {
                    TFIBField& field = rows.Fields(static_cast<int>(i) + 2);
                    values.push_back({t.Fields[i].Name, opId, "", field.IsNull() ? "" : field.AsString()});
                    if (values.back().NewValue.find(kValueTerminator) != std::string::npos)
                        throw EFIBError("Table " + t.Name + ", row (" + std::to_string(op.DdReplDb) + "," +
                                        std::to_string(op.DdReplKey) + "), field " + t.Fields[i].Name +
                                        ": the value holds the character \"^\", which a log-transport file cannot "
                                        "carry; nothing was written");
                }
                writer.WriteOperation(op);
                for (const auto& value : values) writer.WriteValue(value);
                ++outcome.Rows;
            }
            rows.Close();
        }
        read.Commit();
        output.Finish();

        // The item continues after the consistent read; a snapshot of some tables keeps its
        // position, so that the other tables' changes still travel.
        long long position = endLogId;
        if (!wholeItem) {
            TFIBQuery last(r.ConfigDB(), r.CfgTran());
            last.SetSQL("select End_Log_Id from dd_repl_history where (Repl_Item_Id = :Id) order by Repl_Item_Id, "
                        "REPL_DATE desc");
            last.ParamByName("Id").SetAsInteger(itemId);
            last.ExecQuery();
            position = last.Eof() ? 0 : last.Fields(0).AsInt64();
            last.Close();
        }
        outcome.EndLogId = static_cast<std::int32_t>(position);
        outcome.PositionMoved = wholeItem;
        r.ReportProgress("Update history list");
        TFIBQuery history(r.ConfigDB(), r.CfgTran());
        history.SetSQL("insert into dd_repl_history (Id, Beg_Log_Id, End_Log_Id, Repl_Date, Repl_Item_Id) values "
                       "(Gen_Id(Gen_dd_Repl_History_Kod, 1), :First, :Last, :Moment, :Id)");
        history.ParamByName("First").SetAsInteger(outcome.FirstId);
        history.ParamByName("Last").SetAsInteger(outcome.EndLogId);
        history.ParamByName("Id").SetAsInteger(itemId);
        history.ParamByName("Moment").SetAsString(HistoryTimestampText());
        history.ExecQuery();
        history.Close();
        r.CfgTran()->CommitRetaining();
        r.ReportProgress("Create snapshot successful");
        return true;
    } catch (const std::exception& e) {
        r.LastError = e.what();
        r.ReportProgress("Create snapshot failed");
        return false;
    }
}

}  // namespace snapshot
