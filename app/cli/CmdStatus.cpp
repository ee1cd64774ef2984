// status: is replication healthy at this database, and how far behind is it? Reads
// the change log, the temporary log and the export history; changes nothing.
#include <cstdio>
#include <iostream>
#include <optional>

#include "app/cli/Commands.h"
#include "app/cli/StatusReport.h"
#include "engine/Conflicts.h"
#include "engine/SqlText.h"
#include "engine/ExportGaps.h"
#include "engine/ExportHistory.h"
#include "engine/Prepare.h"
#include "fib/CodePage1251.h"
#include "fib/FIBError.h"

namespace cli {

namespace {

// A read-only query on one connection.
class Reader {
public:
    Reader(TFIBDatabase& db, TFIBTransaction& tr, const std::string& sql) : FQuery(&db, &tr) {
        FQuery.SetSQL(sql);
    }
    Reader& Param(const char* name, long long value) {
        FQuery.ParamByName(name).SetAsInt64(value);
        return *this;
    }
    TFIBQuery& Open() {
        FQuery.ExecQuery();
        return FQuery;
    }
    long long Number() { return Open().Eof() ? 0 : FQuery.Fields(0).AsInt64(); }

private:
    TFIBQuery FQuery;
};

bool ConfigHasTables(TFIBDatabase& db, TFIBTransaction& tr) {
    Reader q(db, tr,
             "select count(*) from RDB$RELATIONS where RDB$RELATION_NAME in ('DD_REPL_ITEMS', 'DD_REPL_HISTORY')");
    return q.Number() == 2;
}

// The recorded conflicts by sender, table and outcome; a database prepared before they
// were recorded has none.
void ReadConflicts(Session& s, StatusReport& r) {
    if (Reader(s.WorkDB, s.WorkTran,
               "select count(*) from RDB$RELATIONS where RDB$RELATION_NAME = 'DD_CONFLICTS'").Number() == 0)
        return;
    Reader reader(s.WorkDB, s.WorkTran,
                  "select SENDER_DB, TABLE_NAME, OUTCOME, count(*) from DD_CONFLICTS group by SENDER_DB, TABLE_NAME, "
                  "OUTCOME order by SENDER_DB, TABLE_NAME");
    for (TFIBQuery& q = reader.Open(); !q.Eof(); q.Next()) {
        const int sender = q.Fields(0).AsInteger();
        const std::string table = Win1251ToUtf8(Trim(q.Fields(1).AsString()));
        if (r.Conflicts.empty() || r.Conflicts.back().Sender != sender || r.Conflicts.back().Table != table)
            r.Conflicts.push_back({sender, 0, table});
        ConflictCount& c = r.Conflicts.back();
        const std::string outcome = Trim(q.Fields(2).AsString());
        const long long n = q.Fields(3).AsInt64();
        if (outcome == conflicts::kSenderWon) c.SenderWon += n;
        else if (outcome == conflicts::kReceiverKept) c.ReceiverKept += n;
        else if (outcome == conflicts::kHeld) c.Held += n;
        else if (outcome == conflicts::kApplied) c.Applied += n;
        else if (outcome == conflicts::kDropped) c.Dropped += n;
        if (outcome == conflicts::kHeld) r.Held += n;
    }
    if (r.Held > 0)
        r.Problems.push_back(std::to_string(r.Held) +
                             " operation(s) are held by a conflict for the operator (see: quillon-cli conflicts)");
}

void ReadWorkSide(Session& s, StatusReport& r) {
    const Preparation preparation = CheckPreparation(s, r.Database);
    r.Prepared = preparation.Prepared;
    if (!preparation.Problem.empty()) r.Problems.push_back(preparation.Problem);
    if (!r.Prepared) return;
    r.DatabaseId = Reader(s.WorkDB, s.WorkTran, "select gen_id(DD_ID_VALUE, 0) from RDB$DATABASE").Number();
    r.Semaphore = Reader(s.WorkDB, s.WorkTran, "select gen_id(DD_SEMAPHORE, 0) from RDB$DATABASE").Number();
    if (r.Semaphore > 0)
        r.Problems.push_back("DD_SEMAPHORE is " + std::to_string(r.Semaphore) +
                             ": capture is off for every connection");
    {
        Reader reader(s.WorkDB, s.WorkTran, "select count(*), max(ID) from DD_LOG");
        TFIBQuery& q = reader.Open();
        r.ChangeLogOperations = q.Fields(0).AsInt64();
        r.ChangeLogLastId = q.Fields(1).AsInt64();
    }
    {
        Reader reader(s.WorkDB, s.WorkTran,
                      "select TABLE_NAME, count(*), min(ID), max(ID) from DD_TMP_LOG where NOT_COMPLETE is null "
                      "group by TABLE_NAME order by 3");
        for (TFIBQuery& q = reader.Open(); !q.Eof(); q.Next()) {
            r.PendingByTable.push_back({Win1251ToUtf8(q.Fields(0).AsString()), "", q.Fields(1).AsInt64(),
                                        q.Fields(2).AsInt64(), q.Fields(3).AsInt64()});
            r.Pending += q.Fields(1).AsInt64();
        }
    }
    {
        Reader reader(s.WorkDB, s.WorkTran,
                      "select ID, DD_REPL_DB, TABLE_NAME, OPER, ERR_MESSAGE from DD_TMP_LOG where NOT_COMPLETE = 1 "
                      "order by DD_REPL_DB, ID");
        for (TFIBQuery& q = reader.Open(); !q.Eof(); q.Next())
            r.Failures.push_back({q.Fields(0).AsInt64(), q.Fields(1).AsInteger(), Win1251ToUtf8(q.Fields(2).AsString()),
                                  q.Fields(3).AsString(), Win1251ToUtf8(q.Fields(4).AsString())});
        r.Failed = static_cast<long long>(r.Failures.size());
        r.FailedGroups = GroupFailures(r.Failures);
    }
    if (r.Failed > 0)
        r.Problems.push_back(std::to_string(r.Failed) +
                             " operation(s) could not be applied and wait in the temporary log");
    ReadConflicts(s, r);
}

// The item's latest export in the order the export itself takes it, and what lies beyond.
void ReadItem(Session& s, const StatusReport& r, ItemStatus& item) {
    if (const auto latest = exporthistory::Latest(s.ConfigDB, s.ConfigTran, item.Id)) {
        item.Exported = true;
        item.FirstId = latest->First;
        item.LastId = latest->Last;
        item.LastExportTime = latest->Date;
    }
    item.SendsFromHere = r.DatabaseId && *r.DatabaseId == item.SenderId;
    if (item.SendsFromHere)
        item.NotExported = exportgaps::CountNotExported(s.WorkDB, s.WorkTran, s.ConfigDB, s.ConfigTran, item.Id,
                                                        static_cast<std::int32_t>(item.LastId));
}

void ReadConfigSide(Session& s, StatusReport& r, const Options& options) {
    if (!ConfigHasTables(s.ConfigDB, s.ConfigTran)) {
        r.Problems.push_back("configuration database " + r.ConfigDatabase +
                             " holds no replication configuration (quillon-cli create-config makes one)");
        return;
    }
    s.Replicator.SetConfigDB(&s.ConfigDB);
    s.Replicator.SetCfgTran(&s.ConfigTran);
    for (const auto& problem : prepare::CaptureProblems(s.Replicator)) r.Problems.push_back(Win1251ToUtf8(problem));
    std::string sql = "select ID, DESCR, PUBLISHER_ID, SUBSCRIBER_ID from DD_REPL_ITEMS where ";
    const bool oneItem = options.Has("item");
    sql += oneItem ? "ID = :Id" : "PUBLISHER_ID = :Id";
    Reader reader(s.ConfigDB, s.ConfigTran, sql + " order by ID");
    const long long key = oneItem ? options.GetInt("item", 0) : r.DatabaseId.value_or(0);
    for (TFIBQuery& q = reader.Param("Id", key).Open(); !q.Eof(); q.Next())
    {
        ItemStatus item;
        item.Id = q.Fields(0).AsInteger();
        item.Name = Win1251ToUtf8(q.Fields(1).AsString());
        item.SenderId = q.Fields(2).AsInteger();
        item.ReceiverId = q.Fields(3).AsInteger();
        r.Items.push_back(item);
    }
    if (oneItem && r.Items.empty())
        r.Problems.push_back("replication item " + std::to_string(key) + " does not exist in configuration database " +
                             r.ConfigDatabase);
    if (!oneItem && !r.Prepared) return;
    for (auto& item : r.Items) ReadItem(s, r, item);
    // The item of each sender whose conflicts are counted.
    for (auto& c : r.Conflicts) {
        Reader reader(s.ConfigDB, s.ConfigTran,
                      "select first 1 ID from DD_REPL_ITEMS where PUBLISHER_ID = :Sender and SUBSCRIBER_ID = :Own "
                      "order by ID");
        c.Item = static_cast<int>(reader.Param("Sender", c.Sender).Param("Own", r.DatabaseId.value_or(0)).Number());
    }
}

int RunStatus(const Options& options) {
    if (!options.Has("db")) throw UsageError("option --db is required");
    const std::string format = options.Get("format", "text");
    if (format != "text" && format != "json") throw UsageError("option --format takes text or json");
    options.GetInt("item", 0);  // a malformed number is a usage error before anything opens

    StatusReport report;
    report.Database = options.Get("db");
    report.ConfigDatabase = ConfigPath(options);
    report.OneItem = options.Has("item");
    const Login login = WorkLogin(options);  // a bad password file is an error, not a finding
    // A database that cannot be opened is a finding too, so that monitoring still gets
    // its JSON object.
    std::optional<Session> s;
    try {
        s.emplace(options, false);
    } catch (const EFIBInterBaseError& e) {
        report.Problems.push_back("database " + report.Database + " cannot be opened: " + Win1251ToUtf8(e.what()));
    } catch (const CliFailure& e) {
        report.Problems.push_back(e.what());
    } catch (const std::exception& e) {
        report.Problems.push_back(Win1251ToUtf8(e.what()));
    }
    if (s) {
        ReadWorkSide(*s, report);
        bool configOpen = false;
        try {
            Connect(s->ConfigDB, s->ConfigTran, report.ConfigDatabase, ConfigLogin(options, login));
            configOpen = true;
        } catch (const EFIBInterBaseError& e) {
            report.Problems.push_back("configuration database " + report.ConfigDatabase +
                                      " cannot be opened: " + Win1251ToUtf8(e.what()));
        } catch (const CliFailure& e) {
            const std::string text = e.what();  // "database X does not exist" or another program has it
            report.Problems.push_back(text.rfind("database ", 0) == 0 ? "configuration " + text : text);
        }
        if (configOpen) ReadConfigSide(*s, report, options);
    }

    const bool verbose = CurrentVerbosity() == Verbosity::Verbose;
    if (format == "json") std::cout << StatusJson(report, verbose);
    else if (CurrentVerbosity() != Verbosity::Quiet || !report.Healthy()) std::cout << StatusText(report, verbose);
    return report.Healthy() ? kSuccess : kFailure;
}

}  // namespace

Command StatusCommand() {
    return {"status",
            "tell whether replication is healthy here and how far behind it is (exit 1: needs an operator)",
            "--db PATH [OPTIONS]",
            ConnectionSpecs(true, {{"item", "ID", "show this item (default: every item sent from this database)"},
                                   {"format", "FORMAT", "text (default) or json"}}),
            &RunStatus};
}

}  // namespace cli
