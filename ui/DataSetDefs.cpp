/*
 * Helpers that set up the windows' FIB datasets: the user-relations select, generated statements
 * for one table, connecting a dataset to a database and transaction, adding typed and lookup
 * fields, and reopening with a new parameter value. SetTableStatements builds select, insert,
 * update, delete and refresh from one column list whose first entry is the key. New values are
 * bound as ?new_ parameters and the key as ?old_. The Add*Field functions create the field, hand
 * it to the dataset and return it, so callers can set more on it.
 */
#include "ui/DataSetDefs.h"

#include "dbaccess/EnhFields.h"

namespace quillon {

// Names are trimmed, only non-system relations (system flag 0) are kept, the listed replication
// log and conflict tables are left out, and the rows come in name order.
const char* const kUserRelationsSQL =
    "select trim(RDB$RELATION_NAME) as RDB$RELATION_NAME from RDB$RELATIONS\n"
    "where rdb$system_flag = 0 and not (RDB$RELATION_NAME in (\"DD_LOG\", \"DD_LOG_VALUES\", \"DD_TMP_LOG\", "
    "\"DD_TMP_LOG_VALUES\", \"DD_LOADED_LOG\", \"DD_LOADED_RANGES\", \"DD_CONFLICTS\", \"DD_CONFLICT_VALUES\"))\n"
    "order by RDB$RELATION_NAME";

namespace {

// Example: items {"A","B"} with prefix "?new_" and separator ", " give "?new_A, ?new_B"; an empty
// list gives an empty string.
std::string Join(const std::vector<std::string>& items, const std::string& prefix, const std::string& separator) {
    std::string text;
    for (const auto& item : items) {
        if (!text.empty()) text += separator;
        text += prefix + item;
    }
    return text;
}

std::string SelectText(const std::string& table, const std::vector<std::string>& columns,
                       const std::string& selectTail) {
    // Example: table T with columns {ID, X} and no tail gives "select ID, X\nfrom T".
    std::string text = "select " + Join(columns, "", ", ") + "\nfrom " + table;
    if (!selectTail.empty()) text += "\n" + selectTail;
    return text;
}

}  // namespace

void SetTableStatements(TFIBDataSet& ds, const std::string& table, const std::vector<std::string>& columns,
                        const std::string& selectTail) {
    // columns must hold at least one entry, and the first entry is the key.
    const std::string& key = columns.front();
    const std::vector<std::string> rest(columns.begin() + 1, columns.end());
    std::vector<std::string> assignments;
    // The key column is never assigned in the update; only the other columns are.
    for (const auto& c : rest) assignments.push_back(c + " = ?new_" + c);
    ds.SetSelectSQL(SelectText(table, columns, selectTail));
    ds.SetInsertSQL("insert into " + table + " (" + Join(columns, "", ", ") + ")\nvalues (" +
                    Join(columns, "?new_", ", ") + ")");
    // Example: table T with columns {ID, NAME} gives "update T set NAME = ?new_NAME\nwhere ID =
    // ?old_ID".
    ds.SetUpdateSQL("update " + table + " set " + Join(assignments, "", ", ") + "\nwhere " + key + " = ?old_" + key);
    ds.SetDeleteSQL("delete from " + table + "\nwhere " + key + " = ?old_" + key);
    // The refresh reads the same columns back for the single row with the old key.
    ds.SetRefreshSQL(SelectText(table, columns, "where " + key + " = ?old_" + key));
}

void SetSelectStatement(TFIBDataSet& ds, const std::string& table, const std::vector<std::string>& columns,
                        const std::string& selectTail) {
    // Only the select is set; any insert, update or delete statements stay as they were.
    ds.SetSelectSQL(SelectText(table, columns, selectTail));
}

void AttachDataSet(TEnhIBDataSet& ds, TFIBDatabase& db, TFIBTransaction& tr) {
    ds.SetDatabase(&db);
    ds.SetTransaction(&tr);
    ds.UseNativeMsg = true;
    ds.Inert.BufferChunks = 32;
    ds.Inert.CachedUpdates = false;
    ds.Inert.UniDirectional = false;
}

TField& AddIntegerField(TFIBDataSet& ds, const std::string& name, bool required) {
    // AddField takes the new field object, and the reference it returns is used to set the name
    // and flags.
    TField& f = ds.AddField(std::make_unique<TEnhIntegerField>());
    f.SetFieldName(name);
    f.Required = required;
    return f;
}

TField& AddStringField(TFIBDataSet& ds, const std::string& name, int size, bool required) {
    TField& f = ds.AddField(std::make_unique<TEnhStringField>());
    f.SetFieldName(name);
    f.Size = size;
    f.Required = required;
    return f;
}

TField& AddLookupField(TFIBDataSet& ds, const std::string& name, TFIBDataSet& lookup, const std::string& keyField,
                       const std::string& lookupKey, const std::string& resultField, int size, bool required) {
    TField& f = AddStringField(ds, name, size, required);
    // The field is a lookup: its text comes from the lookup dataset's result field, in the row
    // whose lookup key matches this dataset's key field.
    f.FieldKind = TFieldKind::fkLookup;
    f.LookupDataSet = &lookup;
    f.KeyFields = keyField;
    f.LookupKeyFields = lookupKey;
    f.LookupResultField = resultField;
    return f;
}

void ReopenWithParam(TEnhIBDataSet& ds, const std::string& name, const TFIBVariant& value) {
    // The dataset is closed first, so the new parameter value is used when it opens again.
    ds.Close();
    // When the dataset has no parameter of that name, the value is skipped but the dataset still
    // reopens.
    if (TFIBParam* p = ds.ParamByName(name)) p->SetValue(value);
    ds.Open();
}

}  // namespace quillon
