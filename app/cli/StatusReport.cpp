/*
 * Turns a gathered status report into a plain text page or one JSON object, and groups failed
 * operations by cause. GroupFailures merges failures of one table whose causes share a first line
 * into a count with the lowest and highest operation id, sorted by oldest id. StatusText prints
 * the capture, change log, temporary log and conflict sections only for a prepared database, while
 * StatusJson always writes every key and fills the unprepared case with the report's values. Both
 * give the failure list only when withFailures is set, and both end with the problems and the
 * health verdict.
 */
#include "app/cli/StatusReport.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <sstream>
#include <tuple>

#include "engine/FailureMessage.h"

namespace cli {

std::string JsonString(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                out += escaped;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    return out + "\"";
}

namespace {

// With no newline, find returns npos and the whole text is kept. A trailing carriage return is
// dropped so CRLF messages group like LF ones.
std::string FirstLine(const std::string& text) {
    std::string line = text.substr(0, text.find('\n'));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

// Range(5, 5) gives "5" and Range(3, 9) gives "3-9".
std::string Range(long long first, long long last) {
    return first == last ? std::to_string(first) : std::to_string(first) + "-" + std::to_string(last);
}


// Pending groups are written without the message key (withMessage false); failed groups carry
// their cause.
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

std::vector<OperationGroup> GroupFailures(const std::vector<FailedOperation>& failures) {
    std::map<std::pair<std::string, std::string>, OperationGroup> groups;
    for (const auto& f : failures) {
        // Operations on different rows that failed for the same cause form one group.
        const std::string cause = FirstLine(failure::Cause(f.Message));
        // operator[] creates a zero-count group on first sight of a key, so Count 0 marks a new
        // group that the first failure seeds.
        auto& g = groups[{f.Table, cause}];
        if (g.Count == 0) {
            g.Table = f.Table;
            g.Message = cause;
            g.Oldest = g.Newest = f.Id;
        }
        ++g.Count;
        // For failures with ids 7 then 3 under one table and cause, the group ends with Count 2,
        // Oldest 3, Newest 7.
        g.Oldest = std::min(g.Oldest, f.Id);
        g.Newest = std::max(g.Newest, f.Id);
    }
    std::vector<OperationGroup> out;
    for (auto& [key, g] : groups) out.push_back(g);
    // The map yields groups ordered by table and text. Sorting by oldest id lists first the cause
    // that began failing earliest, and table and message break ties between equal ids.
    std::sort(out.begin(), out.end(), [](const OperationGroup& a, const OperationGroup& b) {
        return std::tie(a.Oldest, a.Table, a.Message) < std::tie(b.Oldest, b.Table, b.Message);
    });
    return out;
}

std::string StatusText(const StatusReport& r, bool withFailures) {
    std::ostringstream out;
    out << "database: " << r.Database;
    // The id is printed only when the report has one.
    if (r.DatabaseId) out << " (database id " << *r.DatabaseId << ")";
    out << "\n";
    if (r.Prepared) {
        if (r.Semaphore == 0) out << "capture: on (DD_SEMAPHORE 0)\n";
        else out << "capture: OFF for every connection (DD_SEMAPHORE " << r.Semaphore << ")\n";
        out << "change log: " << r.ChangeLogOperations << " operation(s)";
        if (r.ChangeLogOperations) out << ", last id " << r.ChangeLogLastId;
        out << "\n";
    }
    // The "none sent" line appears only when there are no items, the database id is known and the
    // report is not about a single item.
    if (r.Items.empty() && r.DatabaseId && !r.OneItem) out << "items: none sent from database " << *r.DatabaseId << "\n";
    for (const auto& item : r.Items) {
        out << "item " << item.Id << " \"" << item.Name << "\" (database " << item.SenderId << " to "
            << item.ReceiverId << "): ";
        // A negative FirstId is printed as a continuation point (LastId) rather than as a range.
        if (item.Exported)
            // A snapshot or repair file takes operation ids below 0 and keeps the position it names.
            out << "last export " << item.LastExportTime
                << (item.FirstId < 0 ? ", a snapshot or repair file, continuing after operation " +
                                           std::to_string(item.LastId)
                                     : ", operations " + Range(item.FirstId, item.LastId));
        else
            out << "never exported";
        // A not-yet-exported count takes the place of the "not from here" note; the note is
        // printed only when no count is present.
        if (item.NotExported) out << "; " << *item.NotExported << " operation(s) not yet exported";
        else if (!item.SendsFromHere) out << "; sent from database " << item.SenderId << ", not from here";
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
        // The headline total sums Total() over every conflict row before the rows themselves are
        // listed.
        long long conflicts = 0;
        for (const auto& c : r.Conflicts) conflicts += c.Total();
        out << "conflicts: " << conflicts << " recorded, " << r.Held << " held\n";
        for (const auto& c : r.Conflicts)
            out << "  item " << c.Item << " (from database " << c.Sender << ") " << c.Table << ": " << c.SenderWon
                << " sender won, " << c.ReceiverKept << " receiver kept, " << c.Held << " held, " << c.Applied
                << " applied, " << c.Dropped << " dropped\n";
    }
    for (const auto& problem : r.Problems) out << "problem: " << problem << "\n";
    // The text verdict counts the entries in Problems.
    out << (r.Healthy() ? "status: healthy\n"
                        : "status: " + std::to_string(r.Problems.size()) + " problem(s) need an operator\n");
    return out.str();
}

std::string StatusJson(const StatusReport& r, bool withFailures) {
    // Turns a missing value into JSON null.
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
        out << ", \"not_exported\": " << optional(item.NotExported) << "}";
    }
    out << "], \"temporary_log\": {\"pending\": " << r.Pending << ", \"failed\": " << r.Failed
        << ", \"pending_by_table\": " << Groups(r.PendingByTable, false)
        << ", \"failed_groups\": " << Groups(r.FailedGroups, true);
    // The failures array is added inside temporary_log only when asked for, so consumers must
    // treat the key as optional.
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
    // The object ends with a newline so that it closes a line of output.
    out << "]}\n";
    return out.str();
}

}  // namespace cli
