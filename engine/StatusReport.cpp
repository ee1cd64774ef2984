/*
 * Gathers a replication status report from the work database and the configuration database, and
 * renders it as text or JSON. ReadWorkSide fills the preparation state, capture switch, change
 * log, temporary log and recorded conflicts. ReadConfigSide then lists the items and their export
 * and received state, and it reads the database id, pending counts, failures and conflicts that
 * ReadWorkSide left in the report, so it must run second. Both add what needs an operator to
 * Problems.
 */
#include "engine/StatusReport.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <sstream>
#include <tuple>

#include "engine/Conflicts.h"
#include "engine/ExportGaps.h"
#include "engine/ExportHistory.h"
#include "engine/ItemGenerators.h"
#include "engine/FailureMessage.h"
#include "engine/Prepare.h"
#include "engine/QuotedText.h"
#include "engine/Replicator.h"
#include "engine/SchemaObjects.h"
#include "engine/SqlText.h"
#include "engine/UserTriggers.h"
#include "fib/CodePage1251.h"
#include "fib/FIBQuery.h"

namespace statusreport {

using quotedtext::JsonString;

namespace {

// Keeps the text up to the first newline, or all of it when there is none, and drops a trailing
// carriage return, so "a\r\nb" gives "a".
std::string FirstLine(const std::string& text) {
    std::string line = text.substr(0, text.find('\n'));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

// A single id when the group spans one operation, otherwise first and last joined by a dash: (4,
// 4) gives "4" and (3, 9) gives "3-9".
std::string Range(long long first, long long last) {
    return first == last ? std::to_string(first) : std::to_string(first) + "-" + std::to_string(last);
}


// Renders the groups as a JSON array in their given order; withMessage adds each group's message,
// which failed groups carry and pending groups leave empty.
std::string Groups(const std::vector<OperationGroup>& groups, bool withMessage) {
    std::string out = "[";
    for (std::size_t i = 0; i < groups.size(); ++i) {
        const auto& g = groups[i];
        out += (i ? ", " : "") + std::string("{\"table\": ") + JsonString(g.Table) +
               (withMessage ? ", \"message\": " + JsonString(g.Message) : std::string()) +
               ", \"count\": " + std::to_string(g.Count) + ", \"oldest\": " + std::to_string(g.Oldest) +
               ", \"newest\": " + std::to_string(g.Newest) + "}";
    }
    return out + "]";
}

}  // namespace

// Collapses failed operations into one group per table and first line of their cause, and orders
// the groups by their oldest id, with ties broken by table and message. For example, failures 7
// and 3 on T with one cause and 5 on U give T (count 2, operations 3-7) before U (count 1).
std::vector<OperationGroup> GroupFailures(const std::vector<FailedOperation>& failures) {
    std::map<std::pair<std::string, std::string>, OperationGroup> groups;
    for (const auto& f : failures) {
        // Operations on different rows that failed for the same cause form one group.
        const std::string cause = FirstLine(failure::Cause(f.Message));
        auto& g = groups[{f.Table, cause}];
        // A zero count marks a group the map has just created; seeding it with this operation's id
        // lets the min and max below start from a real id.
        if (g.Count == 0) {
            g.Table = f.Table;
            g.Message = cause;
            g.Oldest = g.Newest = f.Id;
        }
        ++g.Count;
        g.Oldest = std::min(g.Oldest, f.Id);
        g.Newest = std::max(g.Newest, f.Id);
    }
    std::vector<OperationGroup> out;
    for (auto& [key, g] : groups) out.push_back(g);
    std::sort(out.begin(), out.end(), [](const OperationGroup& a, const OperationGroup& b) {
        return std::tie(a.Oldest, a.Table, a.Message) < std::tie(b.Oldest, b.Table, b.Message);
    });
    return out;
}

// Renders the report as lines in a fixed order: database, capture and change log, items, temporary
// log, conflicts, warnings, problems, verdict. The capture, log and conflict lines appear only for
// a prepared database.
std::string StatusText(const StatusReport& r, bool withFailures) {
    std::ostringstream out;
    out << "database: " << r.Database;
    if (r.DatabaseId) out << " (database id " << *r.DatabaseId << ")";
    out << "\n";
    if (r.Prepared) {
        // DD_SEMAPHORE 0 means capture is on, and any other value is shown as off, though
        // ReadWorkSide records a problem only for a value above 0.
        if (r.Semaphore == 0) out << "capture: on (DD_SEMAPHORE 0)\n";
        else out << "capture: OFF for every connection (DD_SEMAPHORE " << r.Semaphore << ")\n";
        out << "change log: " << r.ChangeLogOperations << " operation(s)";
        if (r.ChangeLogOperations) out << ", last id " << r.ChangeLogLastId;
        out << "\n";
    }
    // An empty list gets its own line only when it was searched by this database's id, not when
    // the report names one item.
    if (r.Items.empty() && r.DatabaseId && !r.OneItem) out << "items: none sent from database " << *r.DatabaseId << "\n";
    for (const auto& item : r.Items) {
        out << "item " << item.Id << " \"" << item.Name << "\" (database " << item.SenderId << " to "
            << item.ReceiverId << "): ";
        if (item.Exported)
            // A snapshot or repair file takes operation ids below 0 and keeps the position it names.
            out << "last export " << item.LastExportTime
                << (item.FirstId < 0 ? ", a snapshot or repair file, continuing after operation " +
                                           std::to_string(item.LastId)
                                     : ", operations " + Range(item.FirstId, item.LastId));
        else
            out << "never exported";
        // NotExported is set only for items this database sends (ReadItem); for the others the
        // line names their sender instead.
        if (item.NotExported) out << "; " << *item.NotExported << " operation(s) not yet exported";
        else if (!item.SendsFromHere) out << "; sent from database " << item.SenderId << ", not from here";
        // ReadReceivedSide sets these four counts together, and only on the first item of each
        // sender that is received here.
        if (item.Waiting)
            out << "; here " << *item.Waiting << " waiting, " << item.Failed.value_or(0) << " failed, "
                << item.Conflicts.value_or(0) << " conflict(s) (" << item.Held.value_or(0) << " held)";
        out << "\n";
    }
    if (r.Prepared) {
        out << "temporary log: " << r.Pending << " pending, " << r.Failed << " failed\n";
        for (const auto& g : r.PendingByTable)
            out << "  pending " << g.Table << ": " << g.Count << " (operations " << Range(g.Oldest, g.Newest) << ")\n";
        for (const auto& g : r.FailedGroups)
            out << "  failed " << g.Table << ": " << g.Count << " (operations " << Range(g.Oldest, g.Newest)
                << "): " << g.Message << "\n";
        if (withFailures)
            for (const auto& f : r.Failures)
                out << "    operation " << f.Id << " (" << f.Oper << "): " << f.Message << "\n";
        long long conflicts = 0;
        for (const auto& c : r.Conflicts) conflicts += c.Total();
        out << "conflicts: " << conflicts << " recorded, " << r.Held << " held\n";
        for (const auto& c : r.Conflicts)
            out << "  item " << c.Item << " (from database " << c.Sender << ") " << c.Table << ": " << c.SenderWon
                << " sender won, " << c.ReceiverKept << " receiver kept, " << c.Held << " held, " << c.Applied
                << " applied, " << c.Dropped << " dropped\n";
    }
    for (const auto& warning : r.Warnings) out << "warning: " << warning << "\n";
    for (const auto& problem : r.Problems) out << "problem: " << problem << "\n";
    out << (r.Healthy() ? "status: healthy\n"
                        : "status: " + std::to_string(r.Problems.size()) + " problem(s) need an operator\n");
    return out.str();
}

// Renders the same report as one JSON object followed by a newline; optional counts that are unset
// become null. capture_on is true only when the database is prepared and DD_SEMAPHORE is 0.
std::string StatusJson(const StatusReport& r, bool withFailures) {
    auto optional = [](const std::optional<long long>& v) { return v ? std::to_string(*v) : std::string("null"); };
    std::ostringstream out;
    out << "{\"database\": " << JsonString(r.Database) << ", \"config_database\": " << JsonString(r.ConfigDatabase)
        << ", \"prepared\": " << (r.Prepared ? "true" : "false") << ", \"database_id\": " << optional(r.DatabaseId)
        << ", \"semaphore\": " << r.Semaphore << ", \"capture_on\": " << (r.Prepared && r.Semaphore == 0 ? "true" : "false")
        << ", \"change_log\": {\"operations\": " << r.ChangeLogOperations << ", \"last_id\": " << r.ChangeLogLastId
        << "}, \"items\": [";
    for (std::size_t i = 0; i < r.Items.size(); ++i) {
        const auto& item = r.Items[i];
        out << (i ? ", " : "") << "{\"id\": " << item.Id << ", \"name\": " << JsonString(item.Name)
            << ", \"sender_id\": " << item.SenderId << ", \"receiver_id\": " << item.ReceiverId
            << ", \"sends_from_here\": " << (item.SendsFromHere ? "true" : "false") << ", \"last_export\": ";
        if (item.Exported)
            out << "{\"time\": " << JsonString(item.LastExportTime) << ", \"first_id\": " << item.FirstId
                << ", \"last_id\": " << item.LastId << "}";
        else
            out << "null";
        out << ", \"not_exported\": " << optional(item.NotExported) << ", \"waiting\": " << optional(item.Waiting)
            << ", \"failed\": " << optional(item.Failed) << ", \"conflicts\": " << optional(item.Conflicts)
            << ", \"held\": " << optional(item.Held) << "}";
    }
    out << "], \"temporary_log\": {\"pending\": " << r.Pending << ", \"failed\": " << r.Failed
        << ", \"pending_by_table\": " << Groups(r.PendingByTable, false)
        << ", \"failed_groups\": " << Groups(r.FailedGroups, true);
    // The failures array goes inside the temporary_log object, whose brace closes at the start of
    // the conflicts member below.
    if (withFailures) {
        out << ", \"failures\": [";
        for (std::size_t i = 0; i < r.Failures.size(); ++i) {
            const auto& f = r.Failures[i];
            out << (i ? ", " : "") << "{\"id\": " << f.Id << ", \"dd_repl_db\": " << f.ReplDb
                << ", \"table\": " << JsonString(f.Table) << ", \"oper\": " << JsonString(f.Oper)
                << ", \"message\": " << JsonString(f.Message) << "}";
        }
        out << "]";
    }
    out << "}, \"conflicts\": {\"held\": " << r.Held << ", \"by_table\": [";
    for (std::size_t i = 0; i < r.Conflicts.size(); ++i) {
        const auto& c = r.Conflicts[i];
        out << (i ? ", " : "") << "{\"item\": " << c.Item << ", \"sender_id\": " << c.Sender
            << ", \"table\": " << JsonString(c.Table) << ", \"sender_won\": " << c.SenderWon
            << ", \"receiver_kept\": " << c.ReceiverKept << ", \"held\": " << c.Held << ", \"applied\": " << c.Applied
            << ", \"dropped\": " << c.Dropped << "}";
    }
    out << "]";
    out << "}, \"healthy\": " << (r.Healthy() ? "true" : "false") << ", \"problems\": [";
    for (std::size_t i = 0; i < r.Problems.size(); ++i) out << (i ? ", " : "") << JsonString(r.Problems[i]);
    out << "], \"warnings\": [";
    for (std::size_t i = 0; i < r.Warnings.size(); ++i) out << (i ? ", " : "") << JsonString(r.Warnings[i]);
    out << "]}\n";
    return out.str();
}

namespace {

// A read-only query on one connection.
class Reader {
public:
    // Wraps one query on the given connection; Param chains bindings, and Open executes the query
    // and returns it for reading with Eof and Next. Number gives the first column of the first
    // row, or 0 when there is no row.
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

// Table and column are pasted into the text as quoted literals, so callers pass them as the
// catalogue stores them, here in upper case.
bool WorkHasColumn(TReplicator& s, const char* table, const char* column) {
    Reader q(*s.WorkDB(), *s.Tran(),
             std::string("select count(*) from RDB$RELATION_FIELDS where RDB$RELATION_NAME = '") + table +
                 "' and RDB$FIELD_NAME = '" + column + "'");
    return q.Number() > 0;
}

// The configuration is usable only when both the items table and the history table exist, hence a
// count of exactly 2.
bool ConfigHasTables(TFIBDatabase& db, TFIBTransaction& tr) {
    Reader q(db, tr,
             "select count(*) from RDB$RELATIONS where RDB$RELATION_NAME in ('DD_REPL_ITEMS', 'DD_REPL_HISTORY')");
    return q.Number() == 2;
}

// The recorded conflicts by sender, table and outcome; a database prepared before they
// were recorded has none.
void ReadConflicts(TReplicator& s, StatusReport& r) {
    // Without a DD_CONFLICTS table the report keeps an empty conflict list and a held count of 0.
    if (Reader(*s.WorkDB(), *s.Tran(),
               "select count(*) from RDB$RELATIONS where RDB$RELATION_NAME = 'DD_CONFLICTS'").Number() == 0)
        return;
    // Ordering by sender and table brings every outcome of one pair together, so the loop opens a
    // new entry only when the pair changes.
    Reader reader(*s.WorkDB(), *s.Tran(),
                  "select SENDER_DB, TABLE_NAME, OUTCOME, count(*) from DD_CONFLICTS group by SENDER_DB, TABLE_NAME, "
                  "OUTCOME order by SENDER_DB, TABLE_NAME");
    for (TFIBQuery& q = reader.Open(); !q.Eof(); q.Next()) {
        const int sender = q.Fields(0).AsInteger();
        const std::string table = fib::Win1251ToUtf8(fib::Trim(q.Fields(1).AsString()));
        // Rows (2, T, sender-won, 3), (2, T, held, 1) and (2, U, sender-won, 5) give two entries:
        // T with 3 and 1 held, and U with 5.
        if (r.Conflicts.empty() || r.Conflicts.back().Sender != sender || r.Conflicts.back().Table != table)
            r.Conflicts.push_back({sender, 0, table});
        ConflictCount& c = r.Conflicts.back();
        const std::string outcome = fib::Trim(q.Fields(2).AsString());
        const long long n = q.Fields(3).AsInt64();
        // An outcome that matches none of the five known values is left out of every count.
        if (outcome == conflicts::kSenderWon) c.SenderWon += n;
        else if (outcome == conflicts::kReceiverKept) c.ReceiverKept += n;
        else if (outcome == conflicts::kHeld) c.Held += n;
        else if (outcome == conflicts::kApplied) c.Applied += n;
        else if (outcome == conflicts::kDropped) c.Dropped += n;
        // Held operations count both per table and in the report's total, and only that total
        // raises the problem below.
        if (outcome == conflicts::kHeld) r.Held += n;
    }
    if (r.Held > 0)
        r.Problems.push_back(std::to_string(r.Held) +
                             " operation(s) are held by a conflict for the operator (see: quillon-cli conflicts)");
}

}  // namespace

// Reads the work side: an unprepared database only gets a problem, and nothing more is read.
// Otherwise it reads the id, semaphore, change log, temporary log and conflicts, adding problems
// for a raised semaphore, failures and held conflicts.
void ReadWorkSide(TReplicator& s, StatusReport& r) {
    const preparation::TPreparationState state = preparation::Read(s);
    r.Prepared = state.Prepared;
    if (!r.Prepared)
        r.Problems.push_back("database " + r.Database + " is not prepared for replication");
    else if (!state.EarlierVersion.empty())
        r.Problems.push_back(fib::Win1251ToUtf8(state.EarlierVersion));
    if (!r.Prepared) return;
    // gen_id with step 0 reads a generator's current value without advancing it.
    r.DatabaseId = Reader(*s.WorkDB(), *s.Tran(), "select gen_id(DD_ID_VALUE, 0) from RDB$DATABASE").Number();
    r.Semaphore = Reader(*s.WorkDB(), *s.Tran(), "select gen_id(DD_SEMAPHORE, 0) from RDB$DATABASE").Number();
    if (r.Semaphore > 0)
        r.Problems.push_back("DD_SEMAPHORE is " + std::to_string(r.Semaphore) +
                             ": capture is off for every connection");
    {
        Reader reader(*s.WorkDB(), *s.Tran(), "select count(*), max(ID) from DD_LOG");
        TFIBQuery& q = reader.Open();
        r.ChangeLogOperations = q.Fields(0).AsInt64();
        r.ChangeLogLastId = q.Fields(1).AsInt64();
    }
    {
        // Pending operations have a null NOT_COMPLETE; ordering by the third column, the lowest
        // id, puts the table with the oldest pending operation first.
        Reader reader(*s.WorkDB(), *s.Tran(),
                      "select TABLE_NAME, count(*), min(ID), max(ID) from DD_TMP_LOG where NOT_COMPLETE is null "
                      "group by TABLE_NAME order by 3");
        for (TFIBQuery& q = reader.Open(); !q.Eof(); q.Next()) {
            r.PendingByTable.push_back({fib::Win1251ToUtf8(q.Fields(0).AsString()), "", q.Fields(1).AsInt64(),
                                        q.Fields(2).AsInt64(), q.Fields(3).AsInt64()});
            r.Pending += q.Fields(1).AsInt64();
        }
    }
    // A temporary log of an earlier form does not name the senders.
    const std::string sender = WorkHasColumn(s, "DD_TMP_LOG", "SENDER_DB") ? "SENDER_DB" : "0";
    {
        // Counts pending operations per sender; in the earlier form every row falls under sender
        // 0, which ReadReceivedSide gives to the only sender.
        Reader reader(*s.WorkDB(), *s.Tran(),
                      "select " + sender + ", count(*) from DD_TMP_LOG where NOT_COMPLETE is null group by 1");
        for (TFIBQuery& q = reader.Open(); !q.Eof(); q.Next())
            r.PendingBySender[q.Fields(0).AsInteger()] += q.Fields(1).AsInt64();
    }
    {
        // Failed operations carry NOT_COMPLETE = 1; their sender comes from the sixth column,
        // which is 0 in the earlier form.
        Reader reader(*s.WorkDB(), *s.Tran(),
                      "select ID, DD_REPL_DB, TABLE_NAME, OPER, ERR_MESSAGE, " + sender +
                          " from DD_TMP_LOG where NOT_COMPLETE = 1 order by DD_REPL_DB, ID");
        for (TFIBQuery& q = reader.Open(); !q.Eof(); q.Next())
            r.Failures.push_back({q.Fields(0).AsInt64(), q.Fields(1).AsInteger(), fib::Win1251ToUtf8(q.Fields(2).AsString()),
                                  q.Fields(3).AsString(), fib::Win1251ToUtf8(q.Fields(4).AsString()),
                                  q.Fields(5).AsInteger()});
        r.Failed = static_cast<long long>(r.Failures.size());
        r.FailedGroups = GroupFailures(r.Failures);
    }
    if (r.Failed > 0)
        r.Problems.push_back(std::to_string(r.Failed) +
                             " operation(s) could not be applied and wait in the temporary log");
    ReadConflicts(s, r);
}

// The item's latest export in the order the export itself takes it, and what lies beyond.
namespace {

// Copies the latest export's ids and time into the item, and counts the operations beyond LastId
// only for items this database sends.
void ReadItem(TReplicator& s, const StatusReport& r, ItemStatus& item) {
    if (const auto latest = exporthistory::Latest(*s.ConfigDB(), *s.CfgTran(), item.Id)) {
        item.Exported = true;
        item.FirstId = latest->First;
        item.LastId = latest->Last;
        item.LastExportTime = latest->Date;
    }
    item.SendsFromHere = r.DatabaseId && *r.DatabaseId == item.SenderId;
    if (item.SendsFromHere)
        item.NotExported = exportgaps::CountNotExported(*s.WorkDB(), *s.Tran(), *s.ConfigDB(), *s.CfgTran(), item.Id,
                                                        static_cast<std::int32_t>(item.LastId));
}

}  // namespace

namespace {

// The first item (by id) from sender to this database; 0 when none.
int FirstItemFrom(TReplicator& s, const StatusReport& r, int sender) {
    Reader reader(*s.ConfigDB(), *s.CfgTran(),
                  "select first 1 ID from DD_REPL_ITEMS where PUBLISHER_ID = :Sender and SUBSCRIBER_ID = :Own "
                  "order by ID");
    // Own binds this database's id, or 0 when it is unknown; Number gives 0 when no item matches.
    return static_cast<int>(reader.Param("Sender", sender).Param("Own", r.DatabaseId.value_or(0)).Number());
}

// What the item's sender brought here: the first item of each sender carries its counts,
// and operations whose sender the temporary log does not name belong to the one database
// that sends here, when there is only one.
void ReadReceivedSide(TReplicator& s, const StatusReport& r, ItemStatus& item) {
    // Only the first item of each sender carries its counts, so they are not repeated: if sender 2
    // sends items 5 and 8 here, item 8 keeps them unset.
    if (FirstItemFrom(s, r, item.SenderId) != item.Id) return;
    Reader senders(*s.ConfigDB(), *s.CfgTran(),
                   "select count(distinct PUBLISHER_ID) from DD_REPL_ITEMS where SUBSCRIBER_ID = :Own");
    // Exactly one distinct sender means that operations without a named sender can only be its
    // own.
    const bool onlySender = senders.Param("Own", r.DatabaseId.value_or(0)).Number() == 1;
    auto ofSender = [&](int sender) { return sender == item.SenderId || (sender == 0 && onlySender); };
    item.Waiting = 0;
    for (const auto& [sender, count] : r.PendingBySender)
        if (ofSender(sender)) *item.Waiting += count;
    item.Failed = std::count_if(r.Failures.begin(), r.Failures.end(),
                                [&](const FailedOperation& f) { return ofSender(f.Sender); });
    item.Conflicts = item.Held = 0;
    for (const auto& c : r.Conflicts)
        if (c.Sender == item.SenderId) {
            *item.Conflicts += c.Total();
            *item.Held += c.Held;
        }
}

}  // namespace

// Stops with a problem when the configuration tables are missing; otherwise it collects capture
// and generator problems and the replay warning, then lists items. oneItem picks one item by id;
// otherwise it lists items sent from here, plus received ones with receivedToo.
void ReadConfigSide(TReplicator& s, StatusReport& r, std::optional<long long> oneItem, bool receivedToo) {
    if (!ConfigHasTables(*s.ConfigDB(), *s.CfgTran())) {
        r.Problems.push_back("configuration database " + r.ConfigDatabase +
                             " holds no replication configuration (quillon-cli create-config makes one)");
        return;
    }
    for (const auto& problem : prepare::CaptureProblems(s)) r.Problems.push_back(fib::Win1251ToUtf8(problem));
    if (r.DatabaseId)
        for (const auto& problem : itemgenerators::MissingAtReceiver(s, static_cast<std::int32_t>(*r.DatabaseId)))
            r.Problems.push_back(fib::Win1251ToUtf8(problem));
    if (r.Prepared && r.DatabaseId) {
        const std::string replay = usertriggers::ReplayWarning(
            usertriggers::Unguarded(s), usertriggers::ReceivedTables(s, static_cast<std::int32_t>(*r.DatabaseId)));
        if (!replay.empty()) r.Warnings.push_back(fib::Win1251ToUtf8(replay));
    }
    std::string sql = "select ID, DESCR, PUBLISHER_ID, SUBSCRIBER_ID from DD_REPL_ITEMS where ";
    sql += oneItem ? "ID = :Id" : receivedToo ? "(PUBLISHER_ID = :Id or SUBSCRIBER_ID = :Id)" : "PUBLISHER_ID = :Id";
    Reader reader(*s.ConfigDB(), *s.CfgTran(), sql + " order by ID");
    const long long key = oneItem ? *oneItem : r.DatabaseId.value_or(0);
    for (TFIBQuery& q = reader.Param("Id", key).Open(); !q.Eof(); q.Next())
    {
        ItemStatus item;
        item.Id = q.Fields(0).AsInteger();
        item.Name = fib::Win1251ToUtf8(q.Fields(1).AsString());
        item.SenderId = q.Fields(2).AsInteger();
        item.ReceiverId = q.Fields(3).AsInteger();
        r.Items.push_back(item);
    }
    // A named item that does not exist is a problem; an empty list in the other cases is not.
    if (oneItem && r.Items.empty())
        r.Problems.push_back("replication item " + std::to_string(key) + " does not exist in configuration database " +
                             r.ConfigDatabase);
    // For an unprepared database listing its items, the report keeps only each item's name, sender
    // and receiver.
    if (!oneItem && !r.Prepared) return;
    // The item of each sender whose conflicts are counted.
    for (auto& c : r.Conflicts) c.Item = FirstItemFrom(s, r, c.Sender);
    for (auto& item : r.Items) {
        ReadItem(s, r, item);
        item.ReceivesHere = r.DatabaseId && *r.DatabaseId == item.ReceiverId;
        if (item.ReceivesHere) ReadReceivedSide(s, r, item);
    }
}

}  // namespace statusreport
