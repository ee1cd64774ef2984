#include "engine/ItemTables.h"

#include "engine/ExportHistory.h"

#include <algorithm>
#include <climits>
#include <map>
#include <set>

#include "engine/Replicator.h"
#include "engine/SchemaObjects.h"
#include "engine/SqlText.h"
#include "fib/FIBDatabase.h"
#include "fib/FIBError.h"
#include "fib/FIBQuery.h"
#include "fib/FIBTransaction.h"

namespace itemtables {

long long WorkNumber(TFIBDatabase* db, TFIBTransaction* tr, const std::string& sql) {
    TFIBQuery q(db, tr);
    q.SetParamCheck(false);
    q.SetSQL(sql);
    q.ExecQuery();
    const long long n = q.Eof() || q.Fields(0).IsNull() ? 0 : q.Fields(0).AsInt64();
    q.Close();
    return n;
}

long long RequirePrepared(TFIBDatabase* db, TFIBTransaction* tr, const std::string& side) {
    if (WorkNumber(db, tr, "select count(*) from rdb$generators where rdb$generator_name = \"DD_ID_VALUE\"") == 0)
        throw EFIBError("The " + side + " " + db->DatabaseName() + " is not prepared for replication");
    TReplicator probe;
    probe.SetWorkDB(db);
    probe.SetTran(tr);
    try {
        RequireCurrentPreparation(probe);
    } catch (const EFIBError& e) {
        throw EFIBError("The " + side + " " + db->DatabaseName() + ": " + e.what());
    }
    return WorkNumber(db, tr, "select gen_id(DD_ID_VALUE, 0) from rdb$database");
}

long long ConfigNumber(TFIBDatabase* config, TFIBTransaction* tr, const std::string& sql, std::int32_t id) {
    TFIBQuery q(config, tr);
    q.SetSQL(sql);
    q.ParamByName("Id").SetAsInteger(id);
    q.ExecQuery();
    const long long n = q.Eof() || q.Fields(0).IsNull() ? 0 : q.Fields(0).AsInt64();
    q.Close();
    return n;
}

std::vector<TItemTable> ReadItemTables(TFIBDatabase* config, TFIBTransaction* tr, std::int32_t itemId) {
    std::map<std::string, TItemTable> byName;
    TFIBQuery q(config, tr);
    q.SetSQL("select t.NAME as TNAME, f.NAME as FNAME, f.REF_TABLE_NAME as RT, f.REF_FIELD_NAME as RF from "
             "dd_subscriptions s, dd_tables t, dd_fields f where (s.Rep_Item_Id = :Id) and (t.Publication_Id = "
             "s.Publication_id) and (f.table_id = t.id) order by t.NAME, f.NAME");
    q.ParamByName("Id").SetAsInteger(itemId);
    for (q.ExecQuery(); !q.Eof(); q.Next()) {
        const std::string table = Trim(q.FieldByName("TNAME").AsString());
        TItemTable& t = byName[table];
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
    std::vector<TItemTable> tables;
    TFIBQuery c(config, tr);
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

std::vector<TItemTable> ChooseTables(std::vector<TItemTable> all, const std::vector<std::string>& wanted,
                                     std::int32_t itemId) {
    if (all.empty())
        throw EFIBError("Replication item " + std::to_string(itemId) + " sends no table; nothing was written");
    for (const auto& t : all) {
        if (!IsPlainIdentifier(t.Name)) throw EFIBError("Table \"" + t.Name + "\" of the item is not a plain name");
        for (const auto& f : t.Fields)
            if (!IsPlainIdentifier(f.Name) ||
                (f.IsReference() && (!IsPlainIdentifier(f.RefTableName) || !IsPlainIdentifier(f.RefFieldName))))
                throw EFIBError("Column \"" + t.Name + "." + f.Name + "\" of the item, or its lookup, is not a plain name");
    }
    if (wanted.empty()) return all;
    std::vector<TItemTable> chosen;
    for (const auto& name : wanted) {
        const auto found = std::find_if(all.begin(), all.end(), [&](const TItemTable& t) {
            return UpperAscii(t.Name) == UpperAscii(Trim(name));
        });
        if (found == all.end())
            throw EFIBError("Table " + name + " is not sent by replication item " + std::to_string(itemId) +
                            "; nothing was written");
        if (std::none_of(chosen.begin(), chosen.end(), [&](const TItemTable& t) { return t.Name == found->Name; }))
            chosen.push_back(*found);
    }
    return chosen;
}

std::vector<TItemTable> ReferencedFirst(std::vector<TItemTable> tables) {
    std::vector<TItemTable> ordered;
    std::set<std::string> placed, chosen;
    for (const auto& t : tables) chosen.insert(UpperAscii(t.Name));
    while (!tables.empty()) {
        auto ready = std::find_if(tables.begin(), tables.end(), [&](const TItemTable& t) {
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

std::int32_t FirstTakeOverId(TFIBDatabase* config, TFIBTransaction* tr, std::int32_t itemId, long long count) {
    const long long publisher = ConfigNumber(config, tr, "select PUBLISHER_ID from DD_REPL_ITEMS where ID = :Id", itemId);
    const long long below = std::min(
        0LL, ConfigNumber(config, tr,
                          "select min(h.BEG_LOG_ID) from DD_REPL_HISTORY h, DD_REPL_ITEMS i where (i.ID = "
                          "h.REPL_ITEM_ID) and (i.PUBLISHER_ID = :Id)",
                          static_cast<std::int32_t>(publisher)));
    const long long first = below - count;
    if (first < INT32_MIN)
        throw EFIBError("The sender's take-over files have used up their operation ids; prepare the sender again");
    return static_cast<std::int32_t>(first);
}

std::int32_t ExportPosition(TFIBDatabase* config, TFIBTransaction* tr, std::int32_t itemId) {
    const auto latest = exporthistory::Latest(*config, *tr, itemId);
    return latest ? static_cast<std::int32_t>(latest->Last) : 0;
}

void RecordTakeOverFile(TFIBDatabase* config, TFIBTransaction* tr, std::int32_t itemId, std::int32_t firstId,
                        std::int32_t position) {
    TFIBQuery history(config, tr);
    history.SetSQL("insert into dd_repl_history (Id, Beg_Log_Id, End_Log_Id, Repl_Date, Repl_Item_Id) values "
                   "(Gen_Id(Gen_dd_Repl_History_Kod, 1), :First, :Last, :Moment, :Id)");
    history.ParamByName("First").SetAsInteger(firstId);
    history.ParamByName("Last").SetAsInteger(position);
    history.ParamByName("Moment").SetAsString(HistoryTimestampText());
    history.ParamByName("Id").SetAsInteger(itemId);
    history.ExecQuery();
    history.Close();
    tr->CommitRetaining();
}

}  // namespace itemtables
