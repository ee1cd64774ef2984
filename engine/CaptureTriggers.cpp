/*
 * Reads which fields a table logs from the configuration database, sets each field's form from the
 * work database's catalog, and installs or drops the capture triggers whose texts triggertext
 * builds. Each create step reports progress, executes its statements and commits. Each drop step
 * lists triggers by name prefix, drops them and commits. ExpectedTriggers, InstalledTriggers and
 * Matches let a caller set what a table should carry against what the catalog holds. LoggedFields
 * recovers field names from the sources of installed insert triggers.
 */
#include "engine/CaptureTriggers.h"

#include <algorithm>
#include <set>

#include "engine/Replicator.h"
#include "engine/SchemaObjects.h"
#include "engine/SqlText.h"
#include "fib/FIBQuery.h"

namespace capture {

// The field handed to take carries only the three trimmed texts, with the default form and flags.
// An empty table leaves the second parameter unset.
void EachConfiguredField(TReplicator& r, const std::string& sql, std::int32_t publisher, const std::string& table,
                         const std::function<void(TFIBQuery&, const TCaptureField&)>& take) {
    TFIBQuery q(r.ConfigDB(), r.CfgTran());
    q.SetSQL(sql);
    q.Param(0).SetAsInteger(publisher);
    if (!table.empty()) q.Param(1).SetAsString(table);
    for (q.ExecQuery(); !q.Eof(); q.Next())
        take(q, {fib::Trim(q.FieldByName("NAME").AsString()), fib::Trim(q.FieldByName("REF_TABLE_NAME").AsString()),
                 fib::Trim(q.FieldByName("REF_FIELD_NAME").AsString())});
    q.Close();
}

namespace {

// The prefix is pasted into the query text rather than bound. Every name is fetched before any
// drop, and one commit covers all the drops. Continuation triggers share the prefix, so they are
// dropped too.
void DropTriggersOfKind(TReplicator& r, const std::string& message, const std::string& prefix) {
    r.ReportProgress(message);
    const auto names = work::Values(
        r,
        "select rdb$trigger_name as TRIGGER_NAME from rdb$triggers where rdb$trigger_name "
        "starting with \"" + prefix + "\"",
        "TRIGGER_NAME");
    for (const auto& name : names) work::Execute(r, "drop trigger " + name);
    work::Commit(r);
}

// Runs the statements in list order without committing; the caller commits once after the whole
// list.
void ExecuteAll(TReplicator& r, const std::vector<TTriggerStatement>& triggers) {
    for (const auto& trigger : triggers) work::Execute(r, trigger.Text);
}

// The configured fields, trimmed, without their forms.
std::vector<TCaptureField> ReadConfiguredFields(TReplicator& r, std::int32_t publisher, const std::string& table) {
    std::vector<TCaptureField> fields;
    // The group by gives each distinct (name, reference table, reference field) once, in ascending
    // order, even when several subscriptions of the publisher's items configure it.
    EachConfiguredField(
        r,
        "select f.name, f.ref_table_name, f.ref_field_name from dd_tables t, dd_fields f, "
        "dd_subscriptions s, dd_repl_items i where (i.Publisher_Id = :PublId) and "
        "(s.rep_item_id = i.id) and (t.publication_id = s.publication_id) and (f.table_id = "
        "t.id) and (t.name = :tableName) group by f.name, f.ref_table_name, f.ref_field_name "
        "order by f.name, f.ref_table_name, f.ref_field_name",
        publisher, table, [&](TFIBQuery&, const TCaptureField& f) { fields.push_back(f); });
    return fields;
}

}  // namespace

// Each field's form by its column's type in the work database; a field that the table
// does not have stays text (the preparation refuses such a field before it gets here).
void ReadColumnForms(TFIBDatabase* db, TFIBTransaction* tr, const std::string& table,
                     std::vector<TCaptureField>& fields) {
    // Catalog names are CHAR columns padded with blanks, hence the trim below. Nulls read as -1,
    // which is the convention SetColumnForm takes.
    TFIBQuery columns(db, tr);
    columns.SetSQL(
        "select rf.rdb$field_name as NAME, f.rdb$field_type as FIELD_TYPE, f.rdb$field_sub_type as SUB_TYPE, "
        "f.rdb$character_length as CHARACTERS, f.rdb$character_set_id as CHARACTER_SET, f.rdb$dimensions as "
        "DIMENSIONS from rdb$relation_fields rf, rdb$fields f where (f.rdb$field_name = rf.rdb$field_source) and "
        "(rf.rdb$relation_name = :TableName)");
    columns.ParamByName("TableName").SetAsString(table);
    auto number = [&columns](const char* name) {
        const TFIBField& field = columns.FieldByName(name);
        return field.IsNull() ? -1 : field.AsInteger();
    };
    for (columns.ExecQuery(); !columns.Eof(); columns.Next()) {
        const std::string name = fib::Trim(columns.FieldByName("NAME").AsString());
        for (auto& field : fields)
            if (fib::UpperAscii(field.Name) == name) {
                triggertext::SetColumnForm(field, number("FIELD_TYPE"), number("SUB_TYPE"), number("CHARACTERS"),
                              number("CHARACTER_SET"));
                // A null DIMENSIONS reads as -1, so it counts as no array.
                field.IsArray = number("DIMENSIONS") > 0;
            }
    }
    columns.Close();
}

namespace {

// A trigger body as the server keeps it: from "as" on, without the blanks and the
// semicolon that may end the statement.
std::string Body(const std::string& text) {
    std::string body = text;
    // Only a create statement that holds a line starting "as " is cut. For example, "create
    // trigger X for T\nas begin end;\n" gives "as begin end". A stored source already starts at
    // "as" and is only trimmed at its end.
    if (const auto as = text.find("\nas "); as != std::string::npos && text.compare(0, 7, "create ") == 0)
        body = text.substr(as + 1);
    // Trailing blanks, line breaks and semicolons are removed. Leading ones and those inside the
    // body stay and still count in a comparison.
    while (!body.empty() && (body.back() == ' ' || body.back() == '\n' || body.back() == '\r' ||
                             body.back() == '\t' || body.back() == ';'))
        body.pop_back();
    return body;
}

}  // namespace

std::vector<TCaptureField> ReadCaptureFields(TReplicator& r, std::int32_t publisher, const std::string& table) {
    std::vector<TCaptureField> fields = ReadConfiguredFields(r, publisher, table);
    // A table without configured fields skips the catalog query.
    if (!fields.empty()) ReadColumnForms(r.WorkDB(), r.Tran(), table, fields);
    return fields;
}

void CreateKeyTrigger(TReplicator& r, const std::string& table) {
    r.ReportProgress("Create BEFORE INSERT trigger for table " + table);
    work::Execute(r, triggertext::KeyTriggerText(table));
    work::Commit(r);
}

void CreateInsertLogTriggers(TReplicator& r, const std::string& table) {
    r.ReportProgress("Create AFTER INSERT trigger for table " + table);
    ExecuteAll(r, triggertext::InsertLogTriggers(table, ReadCaptureFields(r, r.PublisherId, table)));
    work::Commit(r);
}

void CreateUpdateLogTriggers(TReplicator& r, const std::string& table) {
    r.ReportProgress("Create AFTER UPDATE trigger for table " + table);
    ExecuteAll(r, triggertext::UpdateLogTriggers(table, ReadCaptureFields(r, r.PublisherId, table)));
    work::Commit(r);
}

void CreateDeleteLogTrigger(TReplicator& r, const std::string& table) {
    r.ReportProgress("Create AFTER DELETE trigger for table " + table);
    // The delete trigger logs only the row identity, so the fields are read without their forms,
    // just to learn whether any exist.
    if (!ReadConfiguredFields(r, r.PublisherId, table).empty()) work::Execute(r, triggertext::DeleteLogTriggerText(table));
    work::Commit(r);
}

void DropKeyTriggers(TReplicator& r) { DropTriggersOfKind(r, "Drop all BEFORE INSERT triggers", "DD_LOG_BI_"); }
void DropInsertLogTriggers(TReplicator& r) { DropTriggersOfKind(r, "Drop all AFTER INSERT triggers", "DD_LOG_AI_"); }
void DropUpdateLogTriggers(TReplicator& r) { DropTriggersOfKind(r, "Drop all AFTER UPDATE triggers", "DD_LOG_AU_"); }
void DropDeleteLogTriggers(TReplicator& r) { DropTriggersOfKind(r, "Drop all AFTER DELETE triggers", "DD_LOG_AD_"); }

std::vector<TTriggerStatement> ExpectedTriggers(const std::string& table, const std::vector<TCaptureField>& fields) {
    // The order is key trigger, insert list, update list, then the delete trigger. A table with no
    // fields gets the key trigger alone.
    std::vector<TTriggerStatement> all = {{"DD_LOG_BI_" + table, kTopTriggerPosition, triggertext::KeyTriggerText(table)}};
    if (fields.empty()) return all;
    for (auto& t : triggertext::InsertLogTriggers(table, fields)) all.push_back(std::move(t));
    for (auto& t : triggertext::UpdateLogTriggers(table, fields)) all.push_back(std::move(t));
    all.push_back({"DD_LOG_AD_" + table, kTopTriggerPosition, triggertext::DeleteLogTriggerText(table)});
    return all;
}

std::map<std::string, std::vector<TInstalledTrigger>> InstalledTriggers(TReplicator& r) {
    std::map<std::string, std::vector<TInstalledTrigger>> byTable;
    TFIBQuery q(r.WorkDB(), r.Tran());
    q.SetParamCheck(false);
    q.SetSQL(
        "select rdb$trigger_name as NAME, rdb$relation_name as TABLE_NAME, rdb$trigger_sequence as SEQ, "
        "rdb$trigger_source as SOURCE from rdb$triggers where rdb$trigger_name starting with \"DD_LOG_BI_\" or "
        "rdb$trigger_name starting with \"DD_LOG_AI_\" or rdb$trigger_name starting with \"DD_LOG_AU_\" or "
        "rdb$trigger_name starting with \"DD_LOG_AD_\"");
    // The table name is trimmed, but the source is kept as stored; Matches trims its end through
    // Body.
    for (q.ExecQuery(); !q.Eof(); q.Next())
        byTable[fib::Trim(q.FieldByName("TABLE_NAME").AsString())].push_back(
            {fib::Trim(q.FieldByName("NAME").AsString()), q.FieldByName("SEQ").AsInteger(),
             q.FieldByName("SOURCE").AsString()});
    q.Close();
    return byTable;
}

bool Matches(const TInstalledTrigger& installed, const TTriggerStatement& expected) {
    // Name and position must be equal exactly. Bodies are compared after Body has cut the expected
    // text and trimmed the ends of both.
    return installed.Name == expected.Name && installed.Position == expected.Position &&
           Body(installed.Source) == Body(expected.Text);
}

std::vector<std::string> LoggedFields(const std::vector<TInstalledTrigger>& triggers) {
    static const std::string kMark = "values (:LogId, \"";
    std::set<std::string> names;
    for (const auto& trigger : triggers) {
        if (trigger.Name.compare(0, 10, "DD_LOG_AI_") != 0) continue;
        // Each "values (:LogId, "" yields the text up to the next double quote. For example,
        // values (:LogId, "PRICE", ... gives PRICE. The search resumes after the mark, and a
        // missing closing quote ends the scan of that trigger. The set sorts the names and removes
        // duplicates.
        for (auto at = trigger.Source.find(kMark); at != std::string::npos; at = trigger.Source.find(kMark, at)) {
            at += kMark.size();
            const auto end = trigger.Source.find('"', at);
            if (end == std::string::npos) break;
            names.insert(trigger.Source.substr(at, end - at));
        }
    }
    return {names.begin(), names.end()};
}

}  // namespace capture
