#pragma once
// The facts that "quillon-cli status" (and the desktop program's item overview) gathers
// about a work database, how they are read, and their two forms: lines for an operator and
// one JSON object for monitoring.
#include <map>
#include <optional>
#include <string>
#include <vector>

class TReplicator;

namespace statusreport {

// A replication item as status shows it.
struct ItemStatus {
    int Id = 0;
    std::string Name;  // UTF-8
    int SenderId = 0;
    int ReceiverId = 0;
    bool SendsFromHere = false;  // its sender is this database
    bool Exported = false;       // it has an export history row
    std::string LastExportTime;  // "YYYY-MM-DDTHH:MM:SS", local time as stored
    long long FirstId = 0;       // range of the last export
    long long LastId = 0;
    std::optional<long long> NotExported;  // committed change-log operations not exported yet (sender only)
    // Its operations at this database (receiver only): waiting in the temporary log, failed
    // there, and its conflicts (held ones among them). Operations name their sender, not their
    // item, so when several items come from one sender the first of them carries the counts.
    bool ReceivesHere = false;
    std::optional<long long> Waiting, Failed, Conflicts, Held;
};

// Operations of the temporary log of one table (and, for failures, one first message line).
struct OperationGroup {
    std::string Table;    // UTF-8
    std::string Message;  // first line of the message; empty for pending operations
    long long Count = 0;
    long long Oldest = 0;  // smallest and largest operation id
    long long Newest = 0;
};

// One failed operation of the temporary log, by its key there: the sender's operation id
// and the DD_REPL_DB of the changed row (the database the row was born in, which need not
// be the sender).
struct FailedOperation {
    long long Id = 0;
    int ReplDb = 0;
    std::string Table;
    std::string Oper;
    std::string Message;  // the whole message, UTF-8
    int Sender = 0;       // 0 where the temporary log does not name it
};

// Recorded conflicts of one sender (and its item) and table, by outcome.
struct ConflictCount {
    int Sender = 0;
    int Item = 0;  // the item from Sender to this database; 0 when the configuration has none
    std::string Table;  // UTF-8
    long long SenderWon = 0, ReceiverKept = 0, Held = 0, Applied = 0, Dropped = 0;
    long long Total() const { return SenderWon + ReceiverKept + Held + Applied + Dropped; }
};

struct StatusReport {
    std::string Database;
    std::string ConfigDatabase;
    bool OneItem = false;  // --item named the item to show
    bool Prepared = false;
    std::optional<long long> DatabaseId;  // DD_ID_VALUE
    long long Semaphore = 0;              // DD_SEMAPHORE
    long long ChangeLogOperations = 0;
    long long ChangeLogLastId = 0;
    std::vector<ItemStatus> Items;
    long long Pending = 0;
    long long Failed = 0;
    std::map<int, long long> PendingBySender;  // by the sender's database id; 0: not named
    std::vector<OperationGroup> PendingByTable;
    std::vector<OperationGroup> FailedGroups;
    std::vector<FailedOperation> Failures;
    std::vector<ConflictCount> Conflicts;
    long long Held = 0;  // operations held for the operator by a conflict
    // What needs an operator, one plain sentence each; none means healthy.
    std::vector<std::string> Problems;
    // What an operator should know but that keeps replication going, one sentence each.
    std::vector<std::string> Warnings;
    bool Healthy() const { return Problems.empty(); }
};


// Groups failed operations by table and the first line of their message, in order of
// their oldest operation.
std::vector<OperationGroup> GroupFailures(const std::vector<FailedOperation>& failures);

// The report as lines; withFailures adds every failed operation.
std::string StatusText(const StatusReport& report, bool withFailures);
// The report as one JSON object (keys documented in the manual page); withFailures adds
// the "failures" array.
std::string StatusJson(const StatusReport& report, bool withFailures);

// Reads the work database's side (through r's work connection): whether it is prepared,
// its change log, the temporary log's waiting and failed operations, the conflicts.
// report.Database names the database in the problems found.
void ReadWorkSide(TReplicator& r, StatusReport& report);
// Reads the configuration side (through r's configuration connection): oneItem, or the
// items sent from this database (and, with receivedToo, those sent to it), where each one's
// export stands and, for an item received here, what waits, failed or conflicted. Call
// after ReadWorkSide.
void ReadConfigSide(TReplicator& r, StatusReport& report, std::optional<long long> oneItem, bool receivedToo = false);

}  // namespace statusreport
