/*
 * Reads a replication item's tables, with their configured columns and export conditions, from the
 * configuration database. It then checks them and narrows them to the ones asked for, and orders
 * them so that referenced tables come first. ReadItemTables gives the tables sorted by name.
 * ChooseTables keeps that order when nothing is wanted and otherwise follows the order of wanted.
 * ChooseTables and ReferencedFirst take their vectors by value, so the caller's copies stay as
 * they were.
 */
#include "engine/ItemTables.h"

#include <algorithm>
#include <map>
#include <set>

#include "engine/SqlText.h"
#include "fib/FIBError.h"
#include "fib/FIBQuery.h"
#include "fib/FIBTransaction.h"

namespace itemtables {

std::vector<TItemTable> ReadItemTables(TFIBDatabase* config, TFIBTransaction* tr, std::int32_t itemId) {
    // Keyed by the trimmed name, so all of a table's rows gather in one entry and the result comes
    // out in the map's byte order of names.
    std::map<std::string, TItemTable> byName;
    TFIBQuery q(config, tr);
    q.SetSQL("select t.NAME as TNAME, f.NAME as FNAME, f.REF_TABLE_NAME as RT, f.REF_FIELD_NAME as RF from "
             "dd_subscriptions s, dd_tables t, dd_fields f where (s.Rep_Item_Id = :Id) and (t.Publication_Id = "
             "s.Publication_id) and (f.table_id = t.id) order by t.NAME, f.NAME");
    q.ParamByName("Id").SetAsInteger(itemId);
    for (q.ExecQuery(); !q.Eof(); q.Next()) {
        const std::string table = fib::Trim(q.FieldByName("TNAME").AsString());
        // The entry is made before the identity columns are skipped, so a table whose only columns
        // are DD_REPL_DB and DD_REPL_KEY is still listed, with no fields.
        TItemTable& t = byName[table];
        t.Name = table;
        TCaptureField field{fib::Trim(q.FieldByName("FNAME").AsString()), fib::Trim(q.FieldByName("RT").AsString()),
                            fib::Trim(q.FieldByName("RF").AsString())};
        const std::string upper = fib::UpperAscii(field.Name);
        // The row identity travels in the operation itself.
        if (upper == "DD_REPL_DB" || upper == "DD_REPL_KEY") continue;
        // A field name listed twice (the same after trimming) is kept once, with the first row's
        // lookup.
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
        // Only the first condition row counts; without one, Condition stays empty.
        if (!c.Eof()) table.Condition = fib::Trim(c.Fields(0).AsString());
        c.Close();
        tables.push_back(table);
    }
    return tables;
}

std::vector<TItemTable> ChooseTables(std::vector<TItemTable> all, const std::vector<std::string>& wanted,
                                     std::int32_t itemId) {
    if (all.empty())
        throw EFIBError("Replication item " + std::to_string(itemId) + " sends no table; nothing was written");
    // Every table is checked, not only the wanted ones, so one bad name anywhere in the item
    // refuses the whole choice.
    for (const auto& t : all) {
        if (!sqltext::IsPlainIdentifier(t.Name)) throw EFIBError("Table \"" + t.Name + "\" of the item is not a plain name");
        for (const auto& f : t.Fields)
            if (!sqltext::IsPlainIdentifier(f.Name) ||
                (f.IsReference() && (!sqltext::IsPlainIdentifier(f.RefTableName) || !sqltext::IsPlainIdentifier(f.RefFieldName))))
                throw EFIBError("Column \"" + t.Name + "." + f.Name + "\" of the item, or its lookup, is not a plain name");
    }
    if (wanted.empty()) return all;
    std::vector<TItemTable> chosen;
    // The result follows the order of wanted, and a name given twice in any letter case is taken
    // once: wanted {"b", " A ", "B"} over A and B gives B, then A.
    for (const auto& name : wanted) {
        const auto found = std::find_if(all.begin(), all.end(), [&](const TItemTable& t) {
            return fib::UpperAscii(t.Name) == fib::UpperAscii(fib::Trim(name));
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
    for (const auto& t : tables) chosen.insert(fib::UpperAscii(t.Name));
    while (!tables.empty()) {
        // A table is ready when each of its references points to itself, to a table outside the
        // set, or to a table already placed.
        auto ready = std::find_if(tables.begin(), tables.end(), [&](const TItemTable& t) {
            return std::all_of(t.Fields.begin(), t.Fields.end(), [&](const TCaptureField& f) {
                const std::string ref = fib::UpperAscii(f.RefTableName);
                return !f.IsReference() || ref == fib::UpperAscii(t.Name) || !chosen.count(ref) || placed.count(ref);
            });
        });
        // No table is ready only inside a cycle; the first remaining one is then taken, so the
        // input order decides. With A referring to B and B to nothing, B goes first; with A and B
        // referring to each other, A goes first.
        if (ready == tables.end()) ready = tables.begin();
        placed.insert(fib::UpperAscii(ready->Name));
        ordered.push_back(*ready);
        tables.erase(ready);
    }
    return ordered;
}

}  // namespace itemtables
