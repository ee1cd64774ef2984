/*
 * Upgrades the logs of a work database prepared by an earlier version, and works out which
 * database sent a file. HasColumn and WorkHasTable probe the work database's catalogue through
 * work::Values. BringLogsToCurrentForm runs a Change only for each piece found missing, so a
 * current database gets no statements and no commits. OwnDatabaseId reads the work database in its
 * own transaction. ResolveSender and DatabaseObjectName query the configuration database in
 * CfgTran, and ResolveSender needs the work-side id before its configuration queries.
 */
#include "engine/Senders.h"

#include <vector>

#include "engine/Conflicts.h"
#include "engine/Replicator.h"
#include "engine/SchemaObjects.h"
#include "engine/SqlText.h"
#include "fib/FIBError.h"
#include "fib/FIBQuery.h"

namespace senders {

namespace {

// True as soon as the catalogue returns any row for the table and column; the returned value is
// not otherwise used.
bool HasColumn(TReplicator& r, const std::string& table, const std::string& column) {
    return !work::Values(r,
                           "select rdb$field_name as NAME from rdb$relation_fields where (rdb$relation_name = " +
                               fib::DoubleQuoted(table) + ") and (rdb$field_name = " + fib::DoubleQuoted(column) + ")",
                           "NAME")
                .empty();
}

// Runs the statements of one change of form, each committed, and says which change failed.
void Change(TReplicator& r, bool report, const std::string& what, const std::vector<std::string>& statements) {
    // With report false the statements still run, only the progress step is left out.
    if (report) r.ReportProgress("Bringing " + what + " to the current form");
    try {
        // Each statement is committed on its own, so statements before a failing one stay applied
        // rather than being undone with it.
        for (const auto& sql : statements) {
            work::Execute(r, sql);
            work::Commit(r);
        }
    } catch (const EFIBError& e) {
        // Discards the failed statement's uncommitted work. A failure of the rollback itself is
        // swallowed, so the message below is the error the caller sees.
        try {
            r.Tran()->RollbackRetaining();
        } catch (const EFIBError&) {
        }
        throw EFIBError("The work database was prepared by an earlier version of this program, and " + what +
                        " could not be brought to the current form (" + fib::Trim(e.what()) +
                        "). Retry when no other program uses the database, or unprepare the database and prepare "
                        "it again.");
    }
}

}  // namespace

// rdb$relations is read without a type filter, so a view of that name also counts as present.
bool WorkHasTable(TReplicator& r, const std::string& table) {
    return !work::Values(r,
                           "select rdb$relation_name as NAME from rdb$relations where rdb$relation_name = " +
                               fib::DoubleQuoted(table),
                           "NAME")
                .empty();
}

void BringLogsToCurrentForm(TReplicator& r, bool report) {
    if (!WorkHasTable(r, "DD_TMP_LOG")) return;  // not prepared: the operation fails on its own statements
    // The foreign key is dropped before the primary key it references, and both are rebuilt with
    // Sender_Db. The default 0 fills existing rows with the "not known" sender, and the delete
    // trigger is replaced so it matches child rows on the sender too.
    if (!HasColumn(r, "DD_TMP_LOG", "SENDER_DB"))
        Change(r, report, "the temporary log (DD_TMP_LOG)",
               {"alter table dd_tmp_log_values drop constraint fk_dd_tmp_log_values",
                "alter table dd_tmp_log drop constraint pk_dd_tmp_log",
                "alter table DD_TMP_LOG add SENDER_DB integer default 0 not null",
                "alter table DD_TMP_LOG_VALUES add SENDER_DB integer default 0 not null",
                "alter table dd_tmp_log add constraint pk_dd_tmp_log primary key (Id, Dd_Repl_Db, Sender_Db)",
                "alter table dd_tmp_log_values add constraint fk_dd_tmp_log_values foreign key (Dd_Log_Id, "
                "Dd_Repl_Db, Sender_Db) references dd_tmp_log",
                "create or alter trigger DD_TMP_LOG_DELETE for dd_tmp_log before delete position 0 as begin "
                "delete from dd_tmp_log_values where (dd_log_id=old.id) and (dd_repl_db=old.dd_repl_db) and "
                "(sender_db=old.sender_db); end"});
    // The primary key is widened with SENDER_DB, so two senders' operations with equal id, row,
    // table and kind can both be recorded.
    if (!HasColumn(r, "DD_LOADED_LOG", "SENDER_DB"))
        Change(r, report, "the record of loaded operations (DD_LOADED_LOG)",
               {"alter table DD_LOADED_LOG drop constraint pk_dd_loaded_log",
                "alter table DD_LOADED_LOG add SENDER_DB integer default 0 not null",
                "alter table DD_LOADED_LOG add constraint pk_dd_loaded_log primary key (ID, DD_REPL_DB, DD_REPL_KEY, "
                "TABLE_NAME, OPER, SENDER_DB)"});
    // Uses the same create statement as preparation, so an upgraded database gets the same table
    // as a newly prepared one.
    if (!WorkHasTable(r, "DD_LOADED_RANGES"))
        Change(r, report, "the record of loaded operations (DD_LOADED_RANGES)", {objects::kCreateLoadedRanges});
    if (!WorkHasTable(r, "DD_CONFLICTS")) Change(r, report, "the record of conflicts (DD_CONFLICTS)", conflicts::RecordStatements());
}

std::int32_t OwnDatabaseId(TReplicator& r) {
    TFIBQuery q(r.WorkDB(), r.Tran());
    // gen_id with step 0 reads the generator's current value without advancing it.
    q.SetSQL("select gen_id(DD_ID_VALUE, 0) from rdb$database");
    q.ExecQuery();
    return static_cast<std::int32_t>(q.Fields(0).AsInt64());
}

std::string DatabaseObjectName(TReplicator& r, std::int32_t id) {
    TFIBQuery q(r.ConfigDB(), r.CfgTran());
    q.SetSQL("select NAME from DD_OBJECTS where ID = :Id");
    q.ParamByName("Id").SetAsInteger(id);
    q.ExecQuery();
    // No DD_OBJECTS row, or a blank name, gives the id alone. For example id 3 named "Head office"
    // gives "3 (Head office)", and id 7 without a row gives "7".
    const std::string name = q.Eof() ? std::string() : fib::Trim(q.Fields(0).AsString());
    return std::to_string(id) + (name.empty() ? "" : " (" + name + ")");
}

std::int32_t ResolveSender(TReplicator& r, std::int32_t item) {
    // Without a configuration connection and transaction the sender stays 0, and the work database
    // is not read.
    if (!r.ConfigDB() || !r.CfgTran()) return 0;
    const std::int32_t own = OwnDatabaseId(r);
    TFIBQuery q(r.ConfigDB(), r.CfgTran());
    // The item counts only when this database is its subscriber. An item that sends elsewhere, or
    // item 0, falls through to the list of all senders.
    if (item != 0) {
        q.SetSQL("select PUBLISHER_ID from DD_REPL_ITEMS where ID = :Item and SUBSCRIBER_ID = :Own");
        q.ParamByName("Item").SetAsInteger(item);
        q.ParamByName("Own").SetAsInteger(own);
        q.ExecQuery();
        if (!q.Eof()) return q.Fields(0).AsInteger();
        // Closed before the same query object takes the next statement.
        q.Close();
    }
    q.SetSQL("select distinct PUBLISHER_ID from DD_REPL_ITEMS where SUBSCRIBER_ID = :Own and PUBLISHER_ID is not null");
    q.ParamByName("Own").SetAsInteger(own);
    std::vector<std::int32_t> senders;
    for (q.ExecQuery(); !q.Eof(); q.Next()) senders.push_back(q.Fields(0).AsInteger());
    q.Close();
    // No sender gives 0 and exactly one gives its id. The select is distinct, so several items
    // from one publisher count once.
    if (senders.size() <= 1) return senders.empty() ? 0 : senders.front();
    std::string names;
    // Builds a list such as "3 (Head office), 7" for the refusal message.
    for (auto id : senders) names += (names.empty() ? "" : ", ") + DatabaseObjectName(r, id);
    throw EFIBError("Several databases send to this one (" + names +
                    "), and the import was not told which of them sent this file: name the replication item it "
                    "was exported for. Nothing was loaded.");
}

}  // namespace senders
