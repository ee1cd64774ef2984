#include "engine/SchemaObjects.h"

#include "engine/CaptureTriggerText.h"
#include "engine/FailureMessage.h"
#include "engine/Replicator.h"
#include "engine/RowKey.h"
#include "engine/RowNumbering.h"
#include "engine/SqlText.h"
#include "engine/ValueForm.h"
#include "fib/FIBError.h"
#include "fib/FIBQuery.h"
#include "fib/FIBTransaction.h"

namespace {

TFIBTransaction& WorkTransaction(TReplicator& r) {
    if (!r.Tran()) throw EFIBError("The work database has no transaction.");
    return *r.Tran();
}

// Runs a probe query, notes whether it found a row, and commits with retaining.
bool Probe(TReplicator& r, const std::string& sql) {
    TFIBQuery q(r.WorkDB(), r.Tran());
    q.SetParamCheck(false);
    q.SetSQL(sql);
    q.ExecQuery();
    const bool found = !q.Eof();
    work::Commit(r);
    q.Close();
    return found;
}

// After a handled failure of a per-table step, discards that step's uncommitted work.
// The server keeps a failed index build pending until the transaction ends, so without
// this every later commit of the preparation would fail with the same error. Everything
// before the step is committed already.
void DiscardFailedStep(TReplicator& r) noexcept {
    try {
        WorkTransaction(r).RollbackRetaining();
    } catch (const EFIBError&) {
        // The next step's own statement or commit reports a broken transaction.
    }
}

void ClearReplayMark(TReplicator& r) noexcept {
    try {
        preparation::SetReplayMark(r, false);
    } catch (const EFIBError&) {
        // A broken transaction ends with the preparation; the mark ends with it.
    }
}

// The server's reason, appended to a warning of the preparation.
std::string ServerReason(const EFIBError& e) {
    const std::string reason = failure::OneLine(e.what());
    return reason.empty() ? std::string() : " The server said: " + reason;
}

// Generators cannot be removed by deleting catalog rows on this server; every generator
// that the condition selects is dropped by name instead.
void DropGenerators(TReplicator& r, const std::string& condition) {
    const auto names = work::Values(
        r, "select rdb$generator_name as GENERATOR_NAME from rdb$generators where " + condition,
        "GENERATOR_NAME");
    for (const auto& name : names) work::Execute(r, "drop generator " + name);
}

}  // namespace

void work::Commit(TReplicator& r) { WorkTransaction(r).CommitRetaining(); }

void work::Execute(TReplicator& r, const std::string& sql) {
    TFIBQuery q(r.WorkDB(), r.Tran());
    // Trigger bodies carry ":LogId" and ":Semaphore", which must reach the server as written.
    q.SetParamCheck(false);
    q.SetGoToFirstRecordOnExecute(false);
    q.SetSQL(sql);
    q.ExecQuery();
    q.Close();
}

std::vector<std::string> work::Values(TReplicator& r, const std::string& sql,
                                        const std::string& column) {
    std::vector<std::string> values;
    TFIBQuery q(r.WorkDB(), r.Tran());
    q.SetParamCheck(false);
    q.SetSQL(sql);
    q.ExecQuery();
    while (!q.Eof()) {
        values.push_back(fib::Trim(q.FieldByName(column).AsString()));
        q.Next();
    }
    q.Close();
    return values;
}

preparation::TPreparationState preparation::Read(TReplicator& r) {
    preparation::TPreparationState state;
    const bool temporaryLog = objects::TableExists(r, "DD_TMP_LOG");
    state.Prepared = temporaryLog && objects::TableExists(r, "DD_LOG") &&
                     Probe(r, "select rdb$generator_name from rdb$generators where rdb$generator_name = "
                              "\"DD_SEMAPHORE\"") &&
                     Probe(r, "select rdb$generator_name from rdb$generators where rdb$generator_name = "
                              "\"DD_ID_VALUE\"");
    if (!temporaryLog) return state;
    const bool keepsFullRecord =
        !work::Values(r,
                        "select rdb$field_name as NAME from rdb$relation_fields where (rdb$relation_name = "
                        "\"DD_LOADED_LOG\") and (rdb$field_name = \"DD_REPL_KEY\")",
                        "NAME")
             .empty();
    if (!keepsFullRecord) {
        // A missing record is made by preparing again; one of the earlier form cannot be
        // completed, since it does not say which rows its operations changed.
        state.EarlierVersion =
            "The work database was prepared by an earlier version of this program: it keeps no full record of the "
            "operations already applied (DD_LOADED_LOG). " +
            std::string(objects::TableExists(r, "DD_LOADED_LOG")
                            ? "Unprepare the database and prepare it again before importing into it."
                            : "Prepare it again (its capture is refreshed in place, nothing is lost) before "
                              "importing into it.");
        return state;
    }
    const auto unmarked = work::Values(
        r,
        std::string("select rdb$trigger_name as TRIGGER_NAME from rdb$triggers where rdb$trigger_name starting "
                    "with \"DD_LOG_\" and not (rdb$trigger_source containing \"") +
            kReplayMarkName + "\")",
        "TRIGGER_NAME");
    if (!unmarked.empty())
        state.EarlierVersion = "The work database was prepared by an earlier version of this program: its capture "
                               "trigger " +
                               unmarked.front() +
                               " would log the replayed changes as new ones. Prepare it again (its capture is "
                               "refreshed in place, nothing is lost) before importing into it.";
    return state;
}

void preparation::RequireCurrent(TReplicator& r) {
    const preparation::TPreparationState state = preparation::Read(r);
    if (!state.EarlierVersion.empty()) throw EFIBError(state.EarlierVersion);
}

void preparation::SetReplayMark(TReplicator& r, bool on) {
    // The select's one row is fetched: that is when the server sets the variable.
    work::Values(r, std::string("select rdb$set_context(\"USER_TRANSACTION\", \"") + kReplayMarkName + "\", " +
                             (on ? "1" : "null") + ") as DONE from rdb$database",
                   "DONE");
}

bool objects::IndexExists(TReplicator& r, const std::string& name) {
    return Probe(r, "select rdb$index_name from rdb$indices where rdb$index_name=\"" + name + "\"");
}

bool objects::TableExists(TReplicator& r, const std::string& name) {
    return Probe(r, "select rdb$relation_name from rdb$relations t where (rdb$relation_name=\"" +
                        name +
                        "\")  and (not exists (select * from rdb$view_relations where "
                        "rdb$view_name = t.rdb$relation_name))");
}

bool objects::TriggerExists(TReplicator& r, const std::string& name) {
    return Probe(r, "select rdb$trigger_name from rdb$triggers where rdb$trigger_name=\"" + name +
                        "\"");
}

// ---- create steps ----

void objects::CreateLogIdGenerator(TReplicator& r, long long lastUsedId) {
    r.ReportProgress("Creating DD_LOG_ID generator");
    work::Execute(r, "create generator DD_LOG_ID_GEN");
    work::Commit(r);
    if (lastUsedId > 0) {
        work::Execute(r, "set generator DD_LOG_ID_GEN to " + std::to_string(lastUsedId));
        work::Commit(r);
    }
}

void objects::CreateIdGenerators(TReplicator& r) {
    r.ReportProgress("Creating DD_ID generator");
    work::Execute(r, "create generator DD_ID_VALUE");
    work::Commit(r);
    work::Execute(r, "set generator DD_ID_VALUE to " + std::to_string(r.PublisherId));
    work::Commit(r);
    work::Execute(r, "Create generator DD_SEMAPHORE");
    work::Commit(r);
}

void objects::CreateLogTables(TReplicator& r) {
    r.ReportProgress("Create primary log table");
    work::Execute(r,
                      "create table DD_LOG( \n"
                      "ID integer not null primary key, \n"
                      "TABLE_NAME varchar(31) not null, \n"
                      "OPER varchar(1) not null, \n"
                      "DD_REPL_DB integer not null, \n"
                      "DD_REPL_KEY integer not null ) ");
    work::Commit(r);
    work::Execute(r,
                      "create table DD_LOG_VALUES( \n"
                      "DD_LOG_ID integer not null references DD_LOG, \n"
                      "FIELD_NAME varchar(31) not null, \n"
                      "OLD_VALUE varchar(255), \n"
                      "NEW_VALUE varchar(255)) ");
    work::Commit(r);
    valueform::AddTypedColumns(r, "DD_LOG_VALUES");
}

void objects::CreateLogIndex(TReplicator& r) {
    r.ReportProgress("Create log index");
    work::Execute(
        r, "CREATE ASCENDING INDEX DD_LOG_IND ON DD_LOG (DD_REPL_KEY, TABLE_NAME, OPER, DD_REPL_DB)");
    work::Commit(r);
}

void objects::CreateTempLogTables(TReplicator& r) {
    r.ReportProgress("Create temporal log table");
    work::Execute(r,
                      "create table DD_TMP_LOG( \n"
                      "ID integer not null, \n"
                      "TABLE_NAME varchar(31) not null, \n"
                      "OPER varchar(1) not null, \n"
                      "NOT_COMPLETE integer, \n"
                      "ERR_MESSAGE varchar(1024), \n"
                      "DD_REPL_DB integer not null, \n"
                      "DD_REPL_KEY integer not null ) ");
    work::Commit(r);
    work::Execute(r,
                      "create table DD_TMP_LOG_VALUES( \n"
                      "DD_LOG_ID integer not null, \n"
                      "FIELD_NAME varchar(31) not null, \n"
                      "DD_REPL_DB integer not null, \n"
                      "OLD_VALUE varchar(255), \n"
                      "NEW_VALUE varchar(255)) ");
    work::Commit(r);
    valueform::AddTypedColumns(r, "DD_TMP_LOG_VALUES");
    work::Execute(
        r, "alter table dd_tmp_log add constraint pk_dd_tmp_log primary key (Id, Dd_Repl_Db)");
    work::Commit(r);
    work::Execute(r,
                      "alter table dd_tmp_log_values add constraint fk_dd_tmp_log_values foreign "
                      "key (Dd_Log_Id, Dd_Repl_Db) references dd_tmp_log");
    work::Commit(r);
    work::Execute(r,
                      "create trigger DD_TMP_LOG_DELETE for dd_tmp_log before delete position 0 "
                      "as begin delete from dd_tmp_log_values where (dd_log_id=old.id) and "
                      "(dd_repl_db=old.dd_repl_db); end");
    work::Commit(r);
    objects::CreateLoadedLog(r);
}

void objects::CreateLoadedLog(TReplicator& r) {
    // Every operation ever loaded; it stays after the apply, so that a file loaded again
    // does not replay what was applied. The file does not name its sender, so an
    // operation is known by its key in the temporary log together with its table, kind
    // and row: two senders' operations with the same id and DD_REPL_DB are told apart.
    work::Execute(r,
                      "create table DD_LOADED_LOG( \n"
                      "ID integer not null, \n"
                      "DD_REPL_DB integer not null, \n"
                      "TABLE_NAME varchar(31) not null, \n"
                      "OPER varchar(1) not null, \n"
                      "DD_REPL_KEY integer not null, \n"
                      "constraint pk_dd_loaded_log primary key (ID, DD_REPL_DB, DD_REPL_KEY, TABLE_NAME, OPER)) ");
    work::Commit(r);
    work::Execute(r, objects::kCreateLoadedRanges);
    work::Commit(r);
}

// A one-pass import that knows its sender records a run of consecutive ids in one row: a
// row per operation would cost the server more than the operation's own write.
const char* const objects::kCreateLoadedRanges =
    "create table DD_LOADED_RANGES( \n"
    "SENDER_DB integer not null, \n"
    "FIRST_ID integer not null, \n"
    "LAST_ID integer not null, \n"
    "constraint pk_dd_loaded_ranges primary key (SENDER_DB, FIRST_ID)) ";

void objects::CreateTempLogIndex(TReplicator& r) {
    r.ReportProgress("Create temp.log index");
    work::Execute(r, "CREATE ASCENDING INDEX DD_TMP_LOG_IND ON DD_TMP_LOG (NOT_COMPLETE, ID)");
    work::Commit(r);
}

void objects::CreateTableGenerator(TReplicator& r, const std::string& table) {
    r.ReportProgress("Creating DD_REPL_GEN" + table + " generator");
    work::Execute(r, "create generator DD_REPL_GEN_" + table);
    work::Commit(r);
}

void objects::CreateAddonFields(TReplicator& r, const std::string& table) {
    r.ReportProgress("Creating addon fields for table " + table);
    work::Execute(r, "alter table " + table + " add DD_REPL_DB integer, add DD_REPL_KEY integer ");
    work::Commit(r);
}

void objects::InitAddonFields(TReplicator& r, const std::string& table, std::int32_t masterId) {
    const std::string replDb = masterId != 0 ? std::to_string(masterId)
                                             : "(select gen_id(DD_ID_VALUE,0) from rdb$database)";
    r.ReportProgress("Initializing addon fields for table " + table);
    std::vector<numbering::TRefusedRow> refused;
    try {
        // The numbering is no change of the users': under the replay mark the capture
        // triggers and the users' triggers that test it do nothing.
        preparation::SetReplayMark(r, true);
        // Identities follow the table's key, so that another database holding the same
        // rows in another order gives them the same identities.
        const rowkey::TRowKey key = rowkey::ReadRowKey(r.WorkDB(), r.Tran(), table);
        refused = numbering::NumberRows(r, table, replDb, key);
        // Rows inserted later take their keys from the generator: it starts past the
        // largest key taken, so none of them can meet an existing row's identity.
        if (key.SingleInteger) {
            const auto largest = work::Values(r, "select max(" + key.Columns.front() + ") as M from " + table, "M");
            if (!largest.empty() && !largest.front().empty() && std::stoll(largest.front()) > 0)
                work::Execute(r, "set generator DD_REPL_GEN_" + table + " to " + largest.front());
        }
        preparation::SetReplayMark(r, false);
        work::Commit(r);
    } catch (const EFIBError& e) {
        // The table keeps null add-on fields; the operator is told and the preparation goes on.
        DiscardFailedStep(r);
        ClearReplayMark(r);
        r.ReportInformation("Sorry, cann\"t update table " + table + ", please check your constraints." +
                            ServerReason(e));
        return;
    }
    if (!refused.empty()) r.ReportInformation(numbering::RefusedRowsText(table, refused));
}

bool objects::CreateAddonIndex(TReplicator& r, const std::string& table) {
    r.ReportProgress("Creating addon indexes for table " + table);
    try {
        work::Execute(r, "create unique index DD_REPL_" + table + "_IDX on " + table +
                                 "(DD_REPL_DB, DD_REPL_KEY)");
        work::Commit(r);
        return true;
    } catch (const EFIBError& e) {
        DiscardFailedStep(r);
        r.ReportInformation("Cann\"t create add-on index for table " + table +
                            " bacause add-on fields initialization was failed." + ServerReason(e));
        return false;
    }
}

// ---- drop steps ----

void objects::DropLogIndex(TReplicator& r) {
    r.ReportProgress("Drop log index");
    if (objects::IndexExists(r, "DD_LOG_IND")) work::Execute(r, "drop index DD_LOG_IND");
    work::Commit(r);
}

void objects::DropTempLogIndex(TReplicator& r) {
    r.ReportProgress("Drop temp.log index");
    if (objects::IndexExists(r, "DD_TMP_LOG_IND")) work::Execute(r, "drop index DD_TMP_LOG_IND");
    work::Commit(r);
}

void objects::DropIdGenerators(TReplicator& r) {
    r.ReportProgress("Dropping DD_ID generator");
    DropGenerators(r, "rdb$generator_name = \"DD_ID_VALUE\" ");
    work::Commit(r);
    DropGenerators(r, "rdb$generator_name starting with \"DD_SEMAPHORE\"");
    work::Commit(r);
}

void objects::DropTableGenerators(TReplicator& r) {
    r.ReportProgress("Dropping all DD_REPL_GEN generators");
    DropGenerators(r, "rdb$generator_name starting with \"DD_REPL_GEN_\" ");
    work::Commit(r);
}

void objects::DropTempLogTables(TReplicator& r) {
    r.ReportProgress("Drop temporal log table");
    if (objects::TriggerExists(r, "DD_TMP_LOG_DELETE")) work::Execute(r, "drop trigger dd_tmp_log_delete ");
    work::Commit(r);
    if (objects::TableExists(r, "DD_TMP_LOG_VALUES")) work::Execute(r, "drop table DD_TMP_LOG_VALUES ");
    work::Commit(r);
    if (objects::TableExists(r, "DD_TMP_LOG")) work::Execute(r, "drop table DD_TMP_LOG ");
    work::Commit(r);
    if (objects::TableExists(r, "DD_LOADED_LOG")) work::Execute(r, "drop table DD_LOADED_LOG ");
    work::Commit(r);
    if (objects::TableExists(r, "DD_LOADED_RANGES")) work::Execute(r, "drop table DD_LOADED_RANGES ");
    work::Commit(r);
    if (objects::TableExists(r, "DD_CONFLICT_VALUES")) work::Execute(r, "drop table DD_CONFLICT_VALUES ");
    work::Commit(r);
    if (objects::TableExists(r, "DD_CONFLICTS")) work::Execute(r, "drop table DD_CONFLICTS ");
    work::Commit(r);

}

void objects::DropAddonIndexesAndFields(TReplicator& r) {
    // The lists come from the catalog, so tables prepared by hand lose their add-on
    // objects too. Each list is read to its end before its drops run.
    r.ReportProgress("Dropping all addon indexes");
    for (const auto& index : work::Values(
             r,
             "select rdb$index_name as INDEX_NAME, rdb$relation_name as TABLE_NAME from "
             "rdb$indices where rdb$index_name starting with \"DD_REPL_\"",
             "INDEX_NAME"))
        work::Execute(r, "drop index " + index);
    r.ReportProgress("Dropping all addon fields");
    work::Commit(r);
    for (const auto& table : work::Values(
             r,
             "select rdb$relation_name as TABLE_NAME from rdb$relation_fields where "
             "rdb$field_name=\"DD_REPL_DB\"",
             "TABLE_NAME"))
        work::Execute(r, "alter table " + table + " drop DD_REPL_DB");
    work::Commit(r);
    for (const auto& table : work::Values(
             r,
             "select rdb$relation_name as TABLE_NAME from rdb$relation_fields where "
             "rdb$field_name=\"DD_REPL_KEY\"",
             "TABLE_NAME"))
        work::Execute(r, "alter table " + table + " drop DD_REPL_KEY");
    work::Commit(r);
}

void objects::DropLogIdGenerator(TReplicator& r) {
    r.ReportProgress("Dropping DD_LOG_ID generator");
    DropGenerators(r, "rdb$generator_name starting with \"DD_LOG_ID_GEN\" ");
    work::Commit(r);
}

void objects::DropLogTables(TReplicator& r) {
    r.ReportProgress("Drop primary log table");
    if (objects::TableExists(r, "DD_LOG_VALUES")) work::Execute(r, "drop table DD_LOG_VALUES ");
    work::Commit(r);
    if (objects::TableExists(r, "DD_LOG")) work::Execute(r, "drop table DD_LOG ");
    work::Commit(r);
}
