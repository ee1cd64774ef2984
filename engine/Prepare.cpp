// PrepareDatabase and UnprepareDatabase: the order of the schema and trigger steps,
// and the reconnections of the work database between the passes of the preparation.
#include <exception>
#include <string>
#include <vector>

#include "engine/CaptureTriggers.h"
#include "engine/Replicator.h"
#include "engine/RowKey.h"
#include "engine/SchemaObjects.h"
#include "engine/Senders.h"
#include "engine/SqlText.h"
#include "fib/FIBDatabase.h"
#include "fib/FIBError.h"
#include "fib/FIBQuery.h"
#include "fib/FIBTransaction.h"

namespace {

// User tables of the work database (no system tables, no views), by name.
std::vector<std::string> ReadTableList(TReplicator& r) {
    return ListWorkValues(
        r,
        "select rdb$relation_name as name from rdb$relations t where (rdb$system_flag = 0)  "
        "and (not exists (select * from rdb$view_relations where rdb$view_name = "
        "t.rdb$relation_name)) order by rdb$relation_name",
        "NAME");
}

bool IsLogTable(const std::string& table) {
    return table == "DD_LOG" || table == "DD_LOG_VALUES" || table == "DD_TMP_LOG" ||
           table == "DD_TMP_LOG_VALUES" || table == "DD_LOADED_LOG" || table == "DD_CONFLICTS" ||
           table == "DD_CONFLICT_VALUES";
}

void RequireWorkSide(TReplicator& r) {
    if (!r.WorkDB() || !r.Tran())
        throw EFIBError("The replicator has no work database or no work transaction.");
}

std::string CommaList(const std::vector<std::string>& names) {
    std::string list;
    for (const auto& name : names) list += (list.empty() ? "" : ", ") + name;
    return list;
}

// Refuses the whole preparation when a table name would make one of the object names
// built from it longer than the server accepts; nothing has been created at that point.
void CheckTableNameLengths(const std::vector<std::string>& tables) {
    const auto tooLong = TablesWithTooLongNames(tables);
    if (tooLong.empty()) return;
    throw EFIBError("Table names longer than " +
                    std::to_string(kMaxObjectNameLength - kLongestNameAddition) +
                    " characters make replication object names longer than the server's " +
                    std::to_string(kMaxObjectNameLength) + " characters: " + CommaList(tooLong));
}

// Refuses the whole preparation when a table's name can only be written in quotes (other
// letters than A-Z, or lower case): the statements of the preparation name tables without
// quotes, so such a table would stop it halfway with a half-prepared database.
void CheckTableNamesArePlain(const std::vector<std::string>& tables) {
    std::vector<std::string> quoted;
    for (const auto& table : tables)
        if (!IsPlainIdentifier(table) || UpperAscii(table) != table) quoted.push_back(table);
    if (!quoted.empty())
        throw EFIBError("Tables whose names need quotes cannot be prepared for replication; rename them or move "
                        "them to another database, nothing was changed: " +
                        CommaList(quoted));
}

// Refuses the whole preparation when a configured column, or the lookup behind it, has a
// name that the capture triggers could not write without quotes; they are made last, so
// such a name would stop the preparation with everything else already created.
void CheckCapturedNamesArePlain(TReplicator& r, const std::vector<std::string>& tables) {
    std::vector<std::string> bad;
    for (const auto& table : tables)
        for (const auto& field : ReadCaptureFields(r, table))
            if (!IsPlainIdentifier(field.Name) ||
                (field.IsReference() && (!IsPlainIdentifier(field.RefTableName) || !IsPlainIdentifier(field.RefFieldName))))
                bad.push_back(table + "." + field.Name);
    if (!bad.empty())
        throw EFIBError("Configured columns or their lookups whose names need quotes cannot be captured; mend the "
                        "data flows, nothing was changed: " +
                        CommaList(bad));
    std::vector<std::string> arrays;
    for (const auto& table : tables)
        for (const auto& field : ReadCaptureFields(r, table))
            if (field.IsArray) arrays.push_back(table + "." + field.Name);
    if (!arrays.empty())
        throw EFIBError("Array columns cannot be captured; take them out of the data flows, nothing was changed: " +
                        CommaList(arrays));
}

// Runs a one-number select (a count, a maximum; NULL reads as 0) on the configuration
// database with the database object id as :Id.
long long CountForObject(TReplicator& r, const std::string& sql, std::int32_t id) {
    TFIBQuery q(r.ConfigDB(), r.CfgTran());
    q.SetSQL(sql);
    q.ParamByName("Id").SetAsInteger(id);
    q.ExecQuery();
    const long long n = q.Fields(0).AsInt64();
    q.Close();
    return n;
}

void Reconnect(TReplicator& r) {
    r.WorkDB()->SetConnected(false);
    r.WorkDB()->SetConnected(true);
    r.Tran()->StartTransaction();
}

}  // namespace

void TReplicator::PrepareDatabase(std::int32_t DbObjectId, std::int32_t MasterId) {
    StartJob(TJobOperation::PrepareDatabase);
    PublisherId = DbObjectId;
    try {
        RequireWorkSide(*this);
        if (!ConfigDB() || !CfgTran())
            throw EFIBError("The replicator has no configuration database or transaction.");

        if (CountForObject(*this, "select count(*) from DD_OBJECTS where ID = :Id", DbObjectId) == 0)
            throw EFIBError("Database object " + std::to_string(DbObjectId) +
                            " does not exist in DD_OBJECTS of the configuration database; nothing was changed");
        const bool sends =
            CountForObject(*this, "select count(*) from DD_REPL_ITEMS where PUBLISHER_ID = :Id", DbObjectId) > 0;
        // A database prepared again continues its operation ids after the last one it
        // exported: receivers remember the ids they loaded, and the next export starts
        // after that one, so ids that start again at 1 would never arrive.
        const long long lastExported = CountForObject(
            *this,
            "select max(h.END_LOG_ID) from DD_REPL_HISTORY h, DD_REPL_ITEMS i where (i.ID = h.REPL_ITEM_ID) and "
            "(i.PUBLISHER_ID = :Id)",
            DbObjectId);

        // The list is read whole before the first object is created, so pass 1 covers
        // exactly the tables that existed before and never the new log tables.
        std::vector<std::string> tables = ReadTableList(*this);
        CheckTableNameLengths(tables);
        CheckTableNamesArePlain(tables);
        CheckCapturedNamesArePlain(*this, tables);

        CreateLogIdGenerator(*this, lastExported);
        CreateIdGenerators(*this);
        CreateLogTables(*this);
        CreateLogIndex(*this);
        CreateTempLogTables(*this);
        CreateTempLogIndex(*this);
        senders::BringLogsToCurrentForm(*this, false);

        for (const auto& table : tables) {
            CreateTableGenerator(*this, table);
            CreateAddonFields(*this, table);
            CreateKeyTrigger(*this, table);
        }

        Tran()->Commit();
        Reconnect(*this);
        tables = ReadTableList(*this);
        std::vector<std::string> keyless, keyOrdered;
        for (const auto& table : tables) {
            if (IsLogTable(table)) continue;
            InitAddonFields(*this, table, MasterId);
            // Only rows that exist now can be named differently elsewhere.
            if (ListWorkValues(*this, "select first 1 1 as X from " + table, "X").empty()) continue;
            const auto key = rowkey::ReadRowKey(WorkDB(), Tran(), table);
            if (key.Empty()) keyless.push_back(table);
            else if (!key.SingleInteger) keyOrdered.push_back(table);
        }

        Tran()->Commit();
        Reconnect(*this);
        tables = ReadTableList(*this);
        for (const auto& table : tables)
            if (!IsLogTable(table)) CreateAddonIndex(*this, table);

        // Every index of pass 3 is committed; disconnecting ends the transaction.
        Reconnect(*this);
        tables = ReadTableList(*this);
        for (const auto& table : tables) {
            if (IsLogTable(table)) continue;
            CreateInsertLogTriggers(*this, table);
            CreateUpdateLogTriggers(*this, table);
            CreateDeleteLogTrigger(*this, table);
        }

        CommitWork(*this);
        // Identities of existing rows agree with another database's by key; where they
        // cannot, the operator is told once which tables need a seed or a repair.
        if (!keyless.empty())
            ReportInformation("Tables without a primary key or a unique key of not-null columns number their "
                              "existing rows in storage order, so another database holding the same rows names "
                              "them differently: seed its copy from this database (export --snapshot) or compare "
                              "and repair it before trusting the changes of " +
                              CommaList(keyless));
        if (!keyOrdered.empty())
            ReportInformation("Tables whose key is not one integer column number their existing rows in key order: "
                              "another database names them alike only where both hold the same rows of the table; "
                              "compare them after preparing both: " +
                              CommaList(keyOrdered));
        // A database that only receives is normal, but the operator should know that
        // none of its changes will travel.
        if (!sends)
            ReportInformation("No replication item sends from database object " + std::to_string(DbObjectId) +
                              ": no table of this database will be captured");
        FinishJob("Prepare");
    } catch (const std::exception& e) {
        FailJob(e);
        FinishJob("Prepare");
        throw;
    }
}

void TReplicator::UnprepareDatabase() {
    StartJob(TJobOperation::UnprepareDatabase);
    try {
        RequireWorkSide(*this);
        DropLogIndex(*this);
        DropTempLogIndex(*this);
        DropKeyTriggers(*this);
        DropInsertLogTriggers(*this);
        DropUpdateLogTriggers(*this);
        DropDeleteLogTriggers(*this);
        DropIdGenerators(*this);
        DropTableGenerators(*this);
        DropTempLogTables(*this);
        DropAddonIndexesAndFields(*this);
        DropLogIdGenerator(*this);
        DropLogTables(*this);
        CommitWork(*this);
        FinishJob("Unprepare");
    } catch (const std::exception& e) {
        // Committed steps stay; the operator re-runs the unprepare after fixing the cause,
        // which the outcome keeps since the error goes no further.
        FailJob(e);
        FinishJob("Unprepare");
    }
}
