// PrepareDatabase and UnprepareDatabase: the checks made before anything changes, the order
// of the schema and trigger steps of a fresh preparation with the reconnections between its
// passes, and the refresh of a prepared database's capture in place.
#include "engine/Prepare.h"

#include <algorithm>
#include <exception>
#include <map>
#include <string>
#include <vector>

#include "engine/CaptureTriggers.h"
#include "engine/ExportGaps.h"
#include "engine/ExportHistory.h"
#include "engine/PrepareChecks.h"
#include "engine/Replicator.h"
#include "engine/RowKey.h"
#include "engine/SchemaObjects.h"
#include "engine/Senders.h"
#include "engine/SqlText.h"
#include "engine/UserTriggers.h"
#include "engine/ValueForm.h"
#include "fib/FIBDatabase.h"
#include "fib/FIBError.h"
#include "fib/FIBQuery.h"
#include "fib/FIBTransaction.h"

namespace prepare {

namespace {

using Strings = std::vector<std::string>;

// User tables of the work database (no system tables, no views), by name.
Strings ReadTableList(TReplicator& r) {
    // Relations named as a view in rdb$view_relations are left out; sorting by name gives every
    // pass the same table order.
    return work::Values(
        r,
        "select rdb$relation_name as name from rdb$relations t where (rdb$system_flag = 0)  "
        "and (not exists (select * from rdb$view_relations where rdb$view_name = "
        "t.rdb$relation_name)) order by rdb$relation_name",
        "NAME");
}

// Log tables are dropped from the list, so once the preparation has made them they are never
// prepared or captured themselves.
Strings UserTables(TReplicator& r) {
    Strings tables;
    for (auto& table : ReadTableList(r))
        if (!checks::IsLogTable(table)) tables.push_back(std::move(table));
    return tables;
}

// Joins with a comma and a space: three names A, B, C give A, B, C; an empty list gives an empty
// text.
std::string CommaList(const Strings& names) {
    std::string list;
    for (const auto& name : names) list += (list.empty() ? "" : ", ") + name;
    return list;
}

bool Contains(const Strings& list, const std::string& name) {
    return std::find(list.begin(), list.end(), name) != list.end();
}

// Keeps the order of list: A, B, C without B gives A, C; a name that appears in list twice stays
// twice.
Strings Without(const Strings& list, const Strings& removed) {
    Strings rest;
    for (const auto& name : list)
        if (!Contains(removed, name)) rest.push_back(name);
    return rest;
}

// Runs a one-number select (a count, a maximum; NULL reads as 0) on the configuration
// database with the database object id as :Id.
long long CountForObject(TReplicator& r, const std::string& sql, std::int32_t id) {
    TFIBQuery q(r.ConfigDB(), r.CfgTran());
    q.SetSQL(sql);
    q.ParamByName("Id").SetAsInteger(id);
    q.ExecQuery();
    // The query runs in the configuration transaction; only the first field of the first row is
    // read.
    const long long n = q.Fields(0).AsInt64();
    q.Close();
    return n;
}

bool HasRows(TReplicator& r, const std::string& table) {
    // Stops at the first row, so the cost does not grow with the table; the name goes into the
    // text unquoted.
    return !work::Values(r, "select first 1 1 as X from " + table, "X").empty();
}

// Disconnecting ends the open transaction; a new one is started at once because the later steps
// work through r.Tran().
void Reconnect(TReplicator& r) {
    r.WorkDB()->SetConnected(false);
    r.WorkDB()->SetConnected(true);
    r.Tran()->StartTransaction();
}

Strings TablesWithIdentities(TReplicator& r) {
    // A table holding the DD_REPL_DB field is taken as one that already has row identities.
    return work::Values(r,
                          "select rdb$relation_name as NAME from rdb$relation_fields where rdb$field_name = "
                          "\"DD_REPL_DB\"",
                          "NAME");
}

// ---- the capture of each table against the configuration ----

// One table's capture: the triggers it should carry and those it carries.
struct TTableCapture {
    std::string Table;
    bool HasIdentities = false;
    std::vector<TTriggerStatement> Expected;
    std::vector<capture::TInstalledTrigger> Installed;
    Strings Before, Now;  // the fields logged by the installed triggers, and configured

    // Compared by name only: an installed trigger whose name is expected but whose text differs is
    // not stale.
    Strings Stale() const {  // installed triggers that are not expected
        Strings names;
        for (const auto& t : Installed)
            if (std::none_of(Expected.begin(), Expected.end(), [&](const auto& e) { return e.Name == t.Name; }))
                names.push_back(t.Name);
        return names;
    }
    // Compared with capture::Matches, so an expected trigger installed under its name but in
    // another form is listed here, and RefreshTriggers replaces it through CreateOrAlter rather
    // than dropping it.
    std::vector<const TTriggerStatement*> Missing() const {  // expected triggers not installed as they are
        std::vector<const TTriggerStatement*> missing;
        for (const auto& e : Expected)
            if (std::none_of(Installed.begin(), Installed.end(), [&](const auto& t) { return capture::Matches(t, e); }))
                missing.push_back(&e);
        return missing;
    }
    bool Differs() const { return !Missing().empty() || !Stale().empty(); }
};

// Builds one entry per user table: the configured fields of publisher give Expected and Now, the
// triggers found in the database give Installed, and Before is read back from those triggers; a
// table with no trigger has empty Installed and Before.
std::vector<TTableCapture> CompareCapture(TReplicator& r, std::int32_t publisher) {
    const auto installed = capture::InstalledTriggers(r);
    const Strings withIdentities = TablesWithIdentities(r);
    std::vector<TTableCapture> tables;
    for (const auto& table : UserTables(r)) {
        TTableCapture c{table, Contains(withIdentities, table), {}, {}, {}, {}};
        const auto fields = capture::ReadCaptureFields(r, publisher, table);
        c.Expected = capture::ExpectedTriggers(table, fields);
        if (const auto it = installed.find(table); it != installed.end()) c.Installed = it->second;
        c.Before = capture::LoggedFields(c.Installed);
        for (const auto& f : fields)
            if (!Contains(c.Now, f.Name)) c.Now.push_back(f.Name);
        tables.push_back(std::move(c));
    }
    return tables;
}

// Table T with names A and B gives T.A and T.B.
Strings Qualified(const std::string& table, const Strings& names) {
    Strings qualified;
    for (const auto& name : names) qualified.push_back(table + "." + name);
    return qualified;
}

// The sentences that describe where the capture differs from the configuration.
Strings DescribeDifferences(const std::vector<TTableCapture>& tables) {
    Strings noIdentities, notCaptured, noLongerConfigured, earlier;
    for (const auto& c : tables) {
        // A table is listed here when it has configured fields but no DD_REPL_DB field.
        if (!c.HasIdentities && !c.Now.empty()) noIdentities.push_back(c.Table);
        for (auto& n : Qualified(c.Table, Without(c.Now, c.Before))) notCaptured.push_back(n);
        for (auto& n : Qualified(c.Table, Without(c.Before, c.Now))) noLongerConfigured.push_back(n);
        // Only tables whose field sets agree but whose triggers still differ land here, so a
        // change of trigger text is told apart from column changes; the table must also have
        // identities.
        if (c.Differs() && c.Now == c.Before && c.HasIdentities) earlier.push_back(c.Table);
    }
    Strings sentences;
    // Appended to each sentence, so every problem carries the same remedy.
    const std::string mend = " (prepare the database again to bring its capture in line)";
    if (!noIdentities.empty())
        sentences.push_back("configured tables without row identities, created after the preparation: " +
                            CommaList(noIdentities) + mend);
    if (!notCaptured.empty())
        sentences.push_back("capture triggers do not match the configuration: configured columns not captured: " +
                            CommaList(notCaptured) + mend);
    if (!noLongerConfigured.empty())
        sentences.push_back("capture triggers do not match the configuration: captured columns no longer configured: " +
                            CommaList(noLongerConfigured) + mend);
    if (!earlier.empty())
        sentences.push_back("capture triggers do not match the configuration: the triggers of " + CommaList(earlier) +
                            " differ from this version's" + mend);
    return sentences;
}

std::string PartlyPrepared() {
    return "the database is partly prepared (a preparation or an unpreparation ended half-way): unprepare it and "
           "prepare it again";
}

// ---- checks made before anything changes ----

Strings WideTables(TReplicator& r, std::int32_t publisher) {
    Strings wide;
    // A lowest position below 0 from the expected triggers marks a table whose configured columns
    // do not fit its capture triggers.
    for (const auto& table : UserTables(r))
        if (triggertext::LowestPosition(capture::ExpectedTriggers(table, capture::ReadCaptureFields(r, publisher, table))) < 0)
            wide.push_back(table);
    return wide;
}

Strings DatabaseObjectCauses(TReplicator& r, std::int32_t id, TShape shape) {
    // Causes are gathered rather than thrown, so the caller can report all of them together.
    Strings causes;
    if (CountForObject(r, "select count(*) from DD_OBJECTS where ID = :Id", id) == 0)
        causes.push_back("Database object " + std::to_string(id) +
                         " does not exist in DD_OBJECTS of the configuration database; nothing was changed");
    if (shape == TShape::Partly) causes.push_back("The database is partly prepared (a preparation or an "
                                                  "unpreparation ended half-way): unprepare it and prepare it again; "
                                                  "nothing was changed");
    // For a prepared database, the id it was prepared with must equal the one requested; the
    // Unprepared and Partly shapes skip this test.
    if (shape == TShape::Prepared && senders::OwnDatabaseId(r) != id)
        causes.push_back("The database was prepared as database object " + std::to_string(senders::OwnDatabaseId(r)) +
                         ", not " + std::to_string(id) +
                         ": its rows carry that id; prepare it again as that object, or unprepare it first; nothing "
                         "was changed");
    return causes;
}

// Refuses the preparation, naming every cause at once, before anything changes.
void RefuseOnCauses(TReplicator& r, std::int32_t id, TShape shape) {
    Strings causes = DatabaseObjectCauses(r, id, shape);
    // The catalogue is read once and shared by the database, flow and generator checks.
    const checks::TCatalogue catalogue = checks::ReadCatalogue(r);
    for (auto& cause : checks::DatabaseProblems(catalogue)) causes.push_back(std::move(cause));
    const Strings flowCauses = checks::FlowProblems(catalogue, checks::ReadFlowFields(r, id));
    for (const auto& cause : flowCauses) causes.push_back(cause);
    for (auto& cause : checks::GeneratorProblems(catalogue, itemgenerators::SentBy(*r.ConfigDB(), *r.CfgTran(), id)))
        causes.push_back(std::move(cause));
    // The width check runs only when the flow check found no cause.
    if (flowCauses.empty()) {
        const Strings wide = WideTables(r, id);
        if (!wide.empty())
            causes.push_back("Tables with too many configured columns for their capture triggers (trigger positions "
                             "would fall below 0); send fewer of their columns, nothing was changed: " +
                             CommaList(wide));
    }
    // Every cause goes into one EFIBError through checks::JoinCauses; when the list is empty
    // nothing is thrown and the preparation goes on.
    if (!causes.empty()) throw EFIBError(checks::JoinCauses(causes));
}

// ---- fresh preparation ----

struct TKeyFindings {
    // Keyless holds tables with rows but no usable key, KeyOrdered tables with rows whose key is
    // not one integer column.
    Strings Keyless, KeyOrdered;
};

// Identities of existing rows agree with another database's by key; where they cannot,
// the operator is told once which tables need a seed or a repair.
void NoteKey(TReplicator& r, const std::string& table, TKeyFindings& findings) {
    if (!HasRows(r, table)) return;  // no rows, no names
    // A key of one integer column adds the table to neither list.
    const auto key = rowkey::ReadRowKey(r.WorkDB(), r.Tran(), table);
    if (key.Empty()) findings.Keyless.push_back(table);
    else if (!key.SingleInteger) findings.KeyOrdered.push_back(table);
}

void TellKeyFindings(TReplicator& r, const TKeyFindings& findings) {
    // Both messages are information only; by the time they are given, every change of the
    // preparation or refresh has been committed.
    if (!findings.Keyless.empty())
        r.ReportInformation("Tables without a primary key or a unique key of not-null columns number their "
                            "existing rows in storage order, so another database holding the same rows names "
                            "them differently: seed its copy from this database (export --snapshot) or compare "
                            "and repair it before trusting the changes of " +
                            CommaList(findings.Keyless));
    if (!findings.KeyOrdered.empty())
        r.ReportInformation("Tables whose key is not one integer column number their existing rows in key order: "
                            "another database names them alike only where both hold the same rows of the table; "
                            "compare them after preparing both: " +
                            CommaList(findings.KeyOrdered));
}

Strings WithRows(TReplicator& r, const Strings& tables) {
    Strings withRows;
    for (const auto& table : tables)
        if (HasRows(r, table)) withRows.push_back(table);
    return withRows;
}

// Names, before the numbering changes anything, the users' update triggers it will fire.
void TellNumberingTriggers(TReplicator& r, const Strings& tables) {
    // Only tables that already hold rows are passed; an empty warning is not reported.
    const std::string warning = usertriggers::NumberingWarning(usertriggers::Unguarded(r), WithRows(r, tables));
    if (!warning.empty()) r.ReportInformation(warning);
}

void CreateSharedObjects(TReplicator& r, long long lastExported) {
    // The log id generator is created from lastExported, so new operation ids follow the last
    // exported one; the log tables come before their indexes.
    objects::CreateLogIdGenerator(r, lastExported);
    objects::CreateIdGenerators(r);
    objects::CreateLogTables(r);
    objects::CreateLogIndex(r);
    objects::CreateTempLogTables(r);
    objects::CreateTempLogIndex(r);
    senders::BringLogsToCurrentForm(r, false);
}

// Pass 2 of a fresh preparation, after a reconnection: existing rows get their identities.
TKeyFindings InitialiseIdentities(TReplicator& r, std::int32_t masterId) {
    TKeyFindings findings;
    // The table list is read again after the reconnection; since log tables are left out, only
    // user tables get identities.
    for (const auto& table : UserTables(r)) {
        // Fills the add-on fields created in pass 1, which is why pass 1 was committed and the
        // connection renewed first.
        objects::InitAddonFields(r, table, masterId);
        NoteKey(r, table, findings);
    }
    return findings;
}

void CreateLogTriggers(TReplicator& r, const std::string& table) {
    capture::CreateInsertLogTriggers(r, table);
    capture::CreateUpdateLogTriggers(r, table);
    capture::CreateDeleteLogTrigger(r, table);
}

void Fresh(TReplicator& r, std::int32_t masterId) {
    // A database prepared again continues its operation ids after the last one it
    // exported: receivers remember the ids they loaded, and the next export starts
    // after that one, so ids that start again at 1 would never arrive.
    const long long lastExported = CountForObject(
        r,
        "select max(h.END_LOG_ID) from DD_REPL_HISTORY h, DD_REPL_ITEMS i where (i.ID = h.REPL_ITEM_ID) and "
        "(i.PUBLISHER_ID = :Id)",
        r.PublisherId);
    // The list is read whole before the first object is created, so pass 1 covers
    // exactly the tables that existed before and never the new log tables.
    const Strings tables = ReadTableList(r);
    // The warning is given before pass 1, while the tables still lack their add-on fields.
    TellNumberingTriggers(r, tables);
    CreateSharedObjects(r, lastExported);
    // Pass 1: each existing table gets its generator, its add-on fields and its key trigger.
    for (const auto& table : tables) {
        objects::CreateTableGenerator(r, table);
        objects::CreateAddonFields(r, table);
        capture::CreateKeyTrigger(r, table);
    }
    // The schema of pass 1 is committed before pass 2 writes to the new fields.
    r.Tran()->Commit();
    Reconnect(r);
    // Pass 2 fills the identities of existing rows and notes keys for the advice given at the end.
    const TKeyFindings findings = InitialiseIdentities(r, masterId);
    r.Tran()->Commit();
    Reconnect(r);
    // Pass 3: the add-on indexes are built after the fields hold their values.
    for (const auto& table : UserTables(r)) objects::CreateAddonIndex(r, table);
    // Every index of pass 3 is committed; disconnecting ends the transaction.
    Reconnect(r);
    // Pass 4: capture triggers come last, after pass 2 has updated the existing rows, so that
    // numbering is not logged as user changes.
    for (const auto& table : UserTables(r)) CreateLogTriggers(r, table);
    work::Commit(r);
    // Advice about keys is given only once every pass is committed.
    TellKeyFindings(r, findings);
}

// ---- refresh of a prepared database ----

// Brings the shared objects of a database prepared by an earlier version to this version's.
void RefreshSharedObjects(TReplicator& r) {
    // Each addition is guarded by a check for the object, so a database already at this version
    // gets none of them.
    if (!objects::IndexExists(r, "DD_LOG_IND")) objects::CreateLogIndex(r);
    if (!objects::IndexExists(r, "DD_TMP_LOG_IND")) objects::CreateTempLogIndex(r);
    // Both the value table and its temporary twin get the typed columns when they lack them.
    for (const char* table : {"DD_LOG_VALUES", "DD_TMP_LOG_VALUES"})
        if (!valueform::HasTypedColumns(r, table)) {
            r.ReportProgress(std::string("Adding the typed value columns to ") + table);
            valueform::AddTypedColumns(r, table);
        }
    if (!objects::TableExists(r, "DD_LOADED_LOG")) {
        r.ReportProgress("Creating the record of loaded operations (DD_LOADED_LOG)");
        objects::CreateLoadedLog(r);
    }
    senders::BringLogsToCurrentForm(r, true);
}

// Tables created after the preparation get what a fresh preparation gives every table,
// except their capture triggers, which the refresh of the triggers makes.
void PrepareNewTables(TReplicator& r, const Strings& tables, std::int32_t masterId, TKeyFindings& findings) {
    // Each new table goes through the steps of passes 1 to 3 one after another within the current
    // transaction, with no reconnection between them.
    TellNumberingTriggers(r, tables);
    for (const auto& table : tables) {
        // A table dropped and made again finds its generator: its keys go on from there.
        if (work::Values(r, "select rdb$generator_name as N from rdb$generators where rdb$generator_name = " +
                                  fib::DoubleQuoted("DD_REPL_GEN_" + table), "N").empty())
            objects::CreateTableGenerator(r, table);
        // The add-on fields and key trigger are made whether the generator was found or just
        // created.
        objects::CreateAddonFields(r, table);
        capture::CreateKeyTrigger(r, table);
        objects::InitAddonFields(r, table, masterId);
        NoteKey(r, table, findings);
        objects::CreateAddonIndex(r, table);
    }
}

// The trigger statement that creates a trigger or replaces the one of that name.
std::string CreateOrAlter(const std::string& text) {
    // Only a text beginning with lowercase create trigger and a space is rewritten: create trigger
    // X ... becomes create or alter trigger X ...; any other text is returned as it is.
    static const std::string kCreate = "create trigger ";
    return text.compare(0, kCreate.size(), kCreate) == 0 ? "create or alter trigger " + text.substr(kCreate.size())
                                                         : text;
}

// What the refresh says about one table's capture; "" when it is unchanged.
std::string ChangeOfTable(const TTableCapture& c) {
    // An unchanged table gives an empty text, which RefreshTriggers skips.
    if (!c.Differs()) return {};
    if (c.Before.empty() && !c.Now.empty()) return "now captured (" + CommaList(c.Now) + ")";
    if (!c.Before.empty() && c.Now.empty()) return "no longer captured";
    std::string change;
    // With Before A, B and Now B, C this gives columns added: C; columns removed: A. Equal field
    // sets with differing triggers give the last text.
    const Strings added = Without(c.Now, c.Before), removed = Without(c.Before, c.Now);
    if (!added.empty()) change += "columns added: " + CommaList(added);
    if (!removed.empty()) change += (change.empty() ? "" : "; ") + std::string("columns removed: ") + CommaList(removed);
    return change.empty() ? "triggers brought to this version" : change;
}

// Replaces the triggers that differ from the configuration, all in one transaction: users'
// changes are captured by the old triggers or by the new ones, never by neither.
void RefreshTriggers(TReplicator& r, const std::vector<TTableCapture>& tables) {
    try {
        // Tables run in CompareCapture order; Written counts the tables whose triggers changed,
        // not the triggers.
        for (const auto& c : tables) {
            const std::string change = ChangeOfTable(c);
            if (change.empty()) continue;
            r.ReportProgress("Capture of table " + c.Table + ": " + change);
            // Stale triggers are dropped first, then missing ones created; a trigger whose name
            // stays but whose text changed is not stale and is replaced by create or alter.
            for (const auto& name : c.Stale()) work::Execute(r, "drop trigger " + name);
            for (const auto* trigger : c.Missing()) work::Execute(r, CreateOrAlter(trigger->Text));
            ++r.JobCounts().Written;
        }
        work::Commit(r);
    } catch (const EFIBError&) {
        // Drops and creations of every table are undone together; the retaining rollback keeps the
        // transaction open, and the error goes on to the caller.
        r.Tran()->RollbackRetaining();
        throw;
    }
}

// The items that send table from the publisher, for the advice on sending current values.
Strings ItemsSending(TReplicator& r, const std::string& table) {
    TFIBQuery q(r.ConfigDB(), r.CfgTran());
    // Each item is returned as decimal text, once, in id order, ready for the command line.
    q.SetSQL("select distinct i.ID from DD_REPL_ITEMS i join DD_SUBSCRIPTIONS s on s.REP_ITEM_ID = i.ID join "
             "DD_TABLES t on t.PUBLICATION_ID = s.PUBLICATION_ID where i.PUBLISHER_ID = :Id and t.NAME = :TableName "
             "order by 1");
    q.ParamByName("Id").SetAsInteger(r.PublisherId);
    q.ParamByName("TableName").SetAsString(table);
    Strings items;
    for (q.ExecQuery(); !q.Eof(); q.Next()) items.push_back(std::to_string(q.Fields(0).AsInteger()));
    return items;
}

// Columns newly captured hold values that never travelled: the operator is told which and how.
void TellUntravelledValues(TReplicator& r, const std::vector<TTableCapture>& tables) {
    Strings columns, commands;
    for (const auto& c : tables) {
        const Strings added = Without(c.Now, c.Before);
        // A column added to an empty table has no current value to send, so the table is skipped.
        if (added.empty() || !HasRows(r, c.Table)) continue;
        for (auto& n : Qualified(c.Table, added)) columns.push_back(n);
        // One export command is suggested per item sending the table.
        for (const auto& item : ItemsSending(r, c.Table))
            commands.push_back("quillon-cli export --snapshot --item " + item + " --table " + c.Table);
    }
    if (columns.empty()) return;
    r.ReportInformation("The current values of the newly captured columns " + CommaList(columns) +
                        " have not travelled; only their changes from now on will. Send them to the receivers with " +
                        CommaList(commands) +
                        " (or compare --repair against each receiver); nothing else needs doing.");
}

void Refresh(TReplicator& r, std::int32_t masterId) {
    r.ReportProgress("Refreshing the capture of a prepared database");
    // Shared objects are brought up to date before any table is touched.
    RefreshSharedObjects(r);
    const Strings withIdentities = TablesWithIdentities(r);
    TKeyFindings findings;
    // Tables without DD_REPL_DB are those created after the preparation; after this step
    // CompareCapture finds them with identities.
    PrepareNewTables(r, Without(UserTables(r), withIdentities), masterId, findings);
    // Compared only after the new tables exist with their key triggers, so their capture triggers
    // are made by RefreshTriggers like any other table's.
    const auto tables = CompareCapture(r, r.PublisherId);
    RefreshTriggers(r, tables);
    // Examined is the number of user tables compared, whether or not they changed.
    r.JobCounts().Examined = static_cast<std::int64_t>(tables.size());
    // Within this refresh only RefreshTriggers raises Written, one per changed table.
    if (r.JobCounts().Written == 0) r.ReportProgress("Capture triggers already match the configuration");
    TellKeyFindings(r, findings);
    TellUntravelledValues(r, tables);
}

}  // namespace

TShape ReadShape(TReplicator& r) {
    // The core is three generators and four tables; each found name comes back once, as catalogue
    // names are unique and the two lists share none.
    const Strings core = work::Values(
        r,
        "select rdb$generator_name as NAME from rdb$generators where rdb$generator_name in (\"DD_LOG_ID_GEN\", "
        "\"DD_ID_VALUE\", \"DD_SEMAPHORE\") union all select rdb$relation_name from rdb$relations where "
        "rdb$relation_name in (\"DD_LOG\", \"DD_LOG_VALUES\", \"DD_TMP_LOG\", \"DD_TMP_LOG_VALUES\")",
        "NAME");
    // All seven found means prepared; some but not all, such as DD_LOG without DD_SEMAPHORE giving
    // 6, means partly prepared.
    if (core.size() == 7) return TShape::Prepared;
    if (!core.empty()) return TShape::Partly;
    // With no core object, any table generator, log trigger or add-on field left behind still
    // marks the database as partly prepared.
    const Strings traces = work::Values(
        r,
        "select first 1 rdb$generator_name as NAME from rdb$generators where rdb$generator_name starting with "
        "\"DD_REPL_GEN_\" union all select first 1 rdb$trigger_name from rdb$triggers where rdb$trigger_name "
        "starting with \"DD_LOG_\" union all select first 1 rdb$relation_name from rdb$relation_fields where "
        "rdb$field_name in (\"DD_REPL_DB\", \"DD_REPL_KEY\")",
        "NAME");
    return traces.empty() ? TShape::Unprepared : TShape::Partly;
}

std::vector<std::string> CaptureProblems(TReplicator& r) {
    const TShape shape = ReadShape(r);
    if (shape == TShape::Unprepared) return {};
    if (shape == TShape::Partly) return {PartlyPrepared()};
    // A prepared database is checked against the object id it holds, not one given by the caller;
    // unlike RefuseOnCauses, no width check is made.
    const std::int32_t own = senders::OwnDatabaseId(r);
    const checks::TCatalogue catalogue = checks::ReadCatalogue(r);
    Strings problems = checks::FlowProblems(catalogue, checks::ReadFlowFields(r, own));
    for (auto& cause : checks::GeneratorProblems(catalogue, itemgenerators::SentBy(*r.ConfigDB(), *r.CfgTran(), own)))
        problems.push_back(std::move(cause));
    for (auto& sentence : DescribeDifferences(CompareCapture(r, own))) problems.push_back(std::move(sentence));
    return problems;
}

std::string TUntravelled::Text() const {
    std::string text;
    // An item of id 0 is written without its item prefix: item 3 with 12 and TemporaryLog 4 give
    // item 3: 12 operation(s) not exported yet; 4 operation(s) in the temporary log.
    for (const auto& item : Items)
        text += (text.empty() ? "" : "; ") + (item.Id ? "item " + std::to_string(item.Id) + ": " : std::string()) +
                std::to_string(item.NotExported) + " operation(s) not exported yet";
    if (TemporaryLog > 0)
        text += (text.empty() ? "" : "; ") + std::to_string(TemporaryLog) + " operation(s) in the temporary log";
    return text;
}

TUntravelled CountUntravelled(TReplicator& r) {
    TUntravelled counts;
    // Partly prepared databases are counted too, each table only when it exists.
    if (ReadShape(r) == TShape::Unprepared) return counts;
    if (objects::TableExists(r, "DD_TMP_LOG"))
        counts.TemporaryLog = std::stoll(work::Values(r, "select count(*) as N from DD_TMP_LOG", "N").front());
    if (!objects::TableExists(r, "DD_LOG")) return counts;
    const bool configured = r.ConfigDB() && r.CfgTran() && r.ConfigDB()->Connected();
    // Without a connected configuration database, the whole of DD_LOG is one count under item id
    // 0, and nothing is added when it is empty.
    if (!configured) {
        const auto n = std::stoll(work::Values(r, "select count(*) as N from DD_LOG", "N").front());
        if (n > 0) counts.Items.push_back({0, n});
        return counts;
    }
    const std::int32_t own = senders::OwnDatabaseId(r);
    TFIBQuery q(r.ConfigDB(), r.CfgTran());
    q.SetSQL("select ID from DD_REPL_ITEMS where PUBLISHER_ID = :Id order by ID");
    q.ParamByName("Id").SetAsInteger(own);
    std::vector<std::int32_t> items;
    for (q.ExecQuery(); !q.Eof(); q.Next()) items.push_back(q.Fields(0).AsInteger());
    q.Close();
    // Each item published by this database counts its operations not exported since its latest
    // export ended, from 0 when it has none; items with nothing left are not listed.
    for (const auto item : items) {
        const auto latest = exporthistory::Latest(*r.ConfigDB(), *r.CfgTran(), item);
        const auto n = exportgaps::CountNotExported(*r.WorkDB(), *r.Tran(), *r.ConfigDB(), *r.CfgTran(), item,
                                                    latest ? static_cast<std::int32_t>(latest->Last) : 0);
        if (n > 0) counts.Items.push_back({item, n});
    }
    return counts;
}

}  // namespace prepare

void TReplicator::PrepareDatabase(std::int32_t DbObjectId, std::int32_t MasterId) {
    StartJob(TJobOperation::PrepareDatabase);
    // Set first because Fresh and Refresh read PublisherId through r.
    PublisherId = DbObjectId;
    try {
        CheckWorkSide();
        CheckConfigSide();
        // The shape is read once and decides both the refusal and whether the database is prepared
        // fresh or refreshed.
        const prepare::TShape shape = prepare::ReadShape(*this);
        prepare::RefuseOnCauses(*this, DbObjectId, shape);
        if (shape == prepare::TShape::Prepared) prepare::Refresh(*this, MasterId);
        else prepare::Fresh(*this, MasterId);
        // The replay warning comes after the preparation, from the users' unguarded triggers and
        // the tables this object receives.
        const std::string replay = usertriggers::ReplayWarning(usertriggers::Unguarded(*this),
                                                               usertriggers::ReceivedTables(*this, DbObjectId));
        if (!replay.empty()) ReportInformation(replay);
        // A database that only receives is normal, but the operator should know that
        // none of its changes will travel.
        if (prepare::CountForObject(*this, "select count(*) from DD_REPL_ITEMS where PUBLISHER_ID = :Id",
                                    DbObjectId) == 0)
            ReportInformation("No replication item sends from database object " + std::to_string(DbObjectId) +
                              ": no table of this database will be captured");
        FinishJob("Prepare");
    } catch (const std::exception& e) {
        // The failure is recorded and the job finished before the exception goes on to the caller.
        FailJob(e);
        FinishJob("Prepare");
        throw;
    }
}

void TReplicator::UnprepareDatabase() {
    StartJob(TJobOperation::UnprepareDatabase);
    try {
        CheckWorkSide();
        // Order: log indexes, key and capture triggers, generators, temporary log tables, add-on
        // indexes and fields, the log id generator, and the log tables last.
        objects::DropLogIndex(*this);
        objects::DropTempLogIndex(*this);
        capture::DropKeyTriggers(*this);
        capture::DropInsertLogTriggers(*this);
        capture::DropUpdateLogTriggers(*this);
        capture::DropDeleteLogTriggers(*this);
        objects::DropIdGenerators(*this);
        objects::DropTableGenerators(*this);
        objects::DropTempLogTables(*this);
        objects::DropAddonIndexesAndFields(*this);
        objects::DropLogIdGenerator(*this);
        objects::DropLogTables(*this);
        // The remaining changes are committed once, at the end.
        work::Commit(*this);
        FinishJob("Unprepare");
    } catch (const std::exception& e) {
        // Committed steps stay; the operator re-runs the unprepare after fixing the cause,
        // which the outcome keeps since the error goes no further.
        FailJob(e);
        FinishJob("Unprepare");
    }
}
