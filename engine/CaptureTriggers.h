#pragma once
// Creating, dropping and reading back the capture triggers of a work database. The texts
// come from CaptureTriggerText; the fields a table logs come from the configuration database.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/CaptureTriggerText.h"

class TFIBDatabase;
class TFIBTransaction;
class TReplicator;
class TFIBQuery;

namespace capture {

// Runs sql, a query of the configuration database for publisher (its first parameter) and,
// when given, table (its second), whose rows name a configured field (columns NAME,
// REF_TABLE_NAME, REF_FIELD_NAME), and gives take each row with its field, trimmed.
void EachConfiguredField(TReplicator& r, const std::string& sql, std::int32_t publisher, const std::string& table,
                         const std::function<void(TFIBQuery&, const TCaptureField&)>& take);

// Sets each field's form, array flag and number flag from its column of table in db (the
// name as the catalog keeps it); a field the table lacks keeps the text form.
void ReadColumnForms(TFIBDatabase* db, TFIBTransaction* tr, const std::string& table,
                     std::vector<TCaptureField>& fields);

// The fields of table that the data flows of the items sent by publisher configure, each
// distinct (name, reference table, reference field) once, in ascending order, with the form
// of its column in the work database.
std::vector<TCaptureField> ReadCaptureFields(TReplicator& r, std::int32_t publisher, const std::string& table);

// The create steps take the fields of r.PublisherId; log triggers only for configured fields.
void CreateKeyTrigger(TReplicator& r, const std::string& table);
void CreateInsertLogTriggers(TReplicator& r, const std::string& table);
void CreateUpdateLogTriggers(TReplicator& r, const std::string& table);
void CreateDeleteLogTrigger(TReplicator& r, const std::string& table);

// Each drops every trigger whose name starts with its kind's prefix (continuation
// triggers included).
void DropKeyTriggers(TReplicator& r);
void DropInsertLogTriggers(TReplicator& r);
void DropUpdateLogTriggers(TReplicator& r);
void DropDeleteLogTriggers(TReplicator& r);

// Every trigger a table carries when it is captured with fields: the key trigger, the
// insert, update and delete log triggers (none of these for no fields).
std::vector<TTriggerStatement> ExpectedTriggers(const std::string& table, const std::vector<TCaptureField>& fields);

// A capture trigger as the catalogue holds it.
struct TInstalledTrigger {
    std::string Name;
    int Position = 0;
    std::string Source;  // the body as stored, from "as" on
};
// The capture triggers of the work database (names starting DD_LOG_BI_, _AI_, _AU_, _AD_)
// by table.
std::map<std::string, std::vector<TInstalledTrigger>> InstalledTriggers(TReplicator& r);
// Whether the installed trigger is the statement: name, position and body.
bool Matches(const TInstalledTrigger& installed, const TTriggerStatement& expected);
// The field names that the installed insert triggers log, sorted, each once.
std::vector<std::string> LoggedFields(const std::vector<TInstalledTrigger>& triggers);

}  // namespace capture
