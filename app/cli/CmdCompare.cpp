// compare: does a receiver hold what its sender holds for one replication item? With
// --repair, also writes the log-transport file that makes it so.
#include <iostream>
#include <sstream>

#include "app/cli/Commands.h"
#include "engine/StatusReport.h"
#include "engine/Compare.h"
#include "fib/CodePage1251.h"

namespace cli {

namespace {

// In verbose mode each table lists at most this many differing rows. Without --verbose the limit
// is 0, and only counts are shown.
constexpr std::size_t kListedRows = 20;

// Formats a row's replication identity, for example db 3 and key 1042 become "(3,1042)".
std::string Identity(std::int32_t db, std::int32_t key) {
    return "(" + std::to_string(db) + "," + std::to_string(key) + ")";
}

std::string Joined(const std::vector<std::string>& names) {
    std::string text;
    // Names arrive as WIN1251 and are converted one by one. A single name gets no separator, and
    // two names give "A, B".
    for (const auto& n : names) text += (text.empty() ? "" : ", ") + fib::Win1251ToUtf8(n);
    return text;
}

std::string CompareText(const compare::TComparison& c, bool verbose) {
    std::ostringstream out;
    for (const auto& t : c.Tables) {
        out << fib::Win1251ToUtf8(t.Table) << ": " << t.Equal << " equal, " << t.Differing << " differing";
        if (!t.DifferingColumns.empty()) out << " (" << Joined(t.DifferingColumns) << ")";
        out << ", " << t.Missing << " missing at the receiver, " << t.Extra << " extra at the receiver, "
            << t.IdentityMismatch << " under another identity";
        // The not-exported and waiting counts are printed only when one of them is non-zero, which
        // keeps the usual line short.
        if (t.NotExported || t.Waiting)
            out << "; " << t.NotExported << " operation(s) not yet exported, " << t.Waiting
                << " waiting at the receiver";
        out << "\n";
        if (verbose) {
            for (const auto& r : t.Rows) {
                out << "  " << compare::KindName(r.Kind) << " " << Identity(r.Db, r.Key);
                if (r.Kind == compare::TDifferenceKind::IdentityMismatch)
                    out << " is " << Identity(r.ReceiverDb, r.ReceiverKey) << " at the receiver";
                if (!r.KeyText.empty()) out << " " << fib::Win1251ToUtf8(r.KeyText);
                if (!r.Columns.empty()) out << ": " << Joined(r.Columns);
                out << "\n";
            }
            // RowsNotListed counts the rows beyond ListLimit. For example, with 25 differences and
            // a limit of 20, the text ends with "and 5 more row(s)".
            if (t.RowsNotListed) out << "  and " << t.RowsNotListed << " more row(s)\n";
        }
    }
    const compare::TTableComparison total = c.Totals();
    out << "total: " << total.Equal << " equal, " << total.Differing << " differing, " << total.Missing
        << " missing, " << total.Extra << " extra, " << total.IdentityMismatch << " under another identity; "
        << total.NotExported << " operation(s) not yet exported, " << total.Waiting << " waiting at the receiver\n";
    // This status line follows c.Same(), which is also what sets the exit status in RunCompare.
    out << (c.Same() ? "status: equal\n" : "status: different\n");
    return out.str();
}

std::string CompareJson(const compare::TComparison& c, bool verbose, const std::string& repair) {
    std::ostringstream out;
    out << "{\"tables\": [";
    for (std::size_t i = 0; i < c.Tables.size(); ++i) {
        const auto& t = c.Tables[i];
        // The JSON is built by hand. Every name goes through JsonString after conversion to UTF-8,
        // while numbers and booleans are written as they are.
        out << (i ? ", " : "") << "{\"table\": " << JsonString(fib::Win1251ToUtf8(t.Table)) << ", \"equal\": " << t.Equal
            << ", \"differing\": " << t.Differing << ", \"differing_columns\": [";
        for (std::size_t k = 0; k < t.DifferingColumns.size(); ++k)
            out << (k ? ", " : "") << JsonString(fib::Win1251ToUtf8(t.DifferingColumns[k]));
        out << "], \"missing\": " << t.Missing << ", \"extra\": " << t.Extra
            << ", \"identity_mismatch\": " << t.IdentityMismatch << ", \"not_exported\": " << t.NotExported
            << ", \"waiting\": " << t.Waiting << ", \"same\": " << (t.Same() ? "true" : "false");
        // The rows array and rows_not_listed appear only in verbose output, so a consumer must
        // treat them as optional.
        if (verbose) {
            out << ", \"rows\": [";
            for (std::size_t k = 0; k < t.Rows.size(); ++k) {
                const auto& r = t.Rows[k];
                out << (k ? ", " : "") << "{\"kind\": \"" << compare::KindName(r.Kind) << "\", \"dd_repl_db\": " << r.Db
                    << ", \"dd_repl_key\": " << r.Key << ", \"key\": " << JsonString(fib::Win1251ToUtf8(r.KeyText));
                if (r.Kind == compare::TDifferenceKind::IdentityMismatch)
                    out << ", \"receiver_dd_repl_db\": " << r.ReceiverDb << ", \"receiver_dd_repl_key\": " << r.ReceiverKey;
                out << ", \"columns\": [";
                for (std::size_t n = 0; n < r.Columns.size(); ++n)
                    out << (n ? ", " : "") << JsonString(fib::Win1251ToUtf8(r.Columns[n]));
                out << "]}";
            }
            out << "], \"rows_not_listed\": " << t.RowsNotListed;
        }
        out << "}";
    }
    const compare::TTableComparison total = c.Totals();
    out << "], \"totals\": {\"equal\": " << total.Equal << ", \"differing\": " << total.Differing
        << ", \"missing\": " << total.Missing << ", \"extra\": " << total.Extra
        << ", \"identity_mismatch\": " << total.IdentityMismatch << ", \"not_exported\": " << total.NotExported
        << ", \"waiting\": " << total.Waiting << "}, \"same\": " << (c.Same() ? "true" : "false");
    // The repair object appears only when a repair file was named. Otherwise repair is empty,
    // because Get returns an empty string for an absent option.
    if (!repair.empty())
        out << ", \"repair\": {\"file\": " << JsonString(repair) << ", \"operations\": " << c.RepairOperations << "}";
    out << "}\n";
    return out.str();
}

int RunCompare(const Options& options) {
    // All arguments are checked before any connection, so a usage error never opens a database.
    if (!options.Has("db")) throw UsageError("option --db (the sender) is required");
    if (!options.Has("to")) throw UsageError("option --to (the receiver) is required");
    if (!options.Has("item")) throw UsageError("option --item is required");
    const int item = options.GetInt("item", 0);
    const std::string format = options.Get("format", "text");
    if (format != "text" && format != "json") throw UsageError("option --format takes text or json");
    // Compares the two option texts only, so the same file given under two different spellings
    // passes this check.
    if (options.Get("to") == options.Get("db")) throw UsageError("the receiver (--to) is the sender (--db)");
    const std::string repairFile = options.Get("repair");
    if (options.Has("repair")) {
        // "--repair=" is accepted by the parser as a present but empty value, so that case is
        // caught here.
        if (repairFile.empty()) throw UsageError("option --repair needs a file name");
        // Checked before any connection, so an output that cannot be written is refused before the
        // comparison does any work.
        RequireReplaceableOutput(repairFile);
    }

    Session s(options, true);
    TFIBDatabase receiver;
    TFIBTransaction receiverTran;
    // The receiver is opened with the same login as the work database (--user, --password or their
    // defaults). It has its own transaction, separate from the Session.
    Connect(receiver, receiverTran, options.Get("to"), WorkLogin(options));

    compare::TRequest request;
    request.Item = item;
    for (const auto& table : options.GetAll("table")) request.Tables.push_back(fib::Utf8ToWin1251(table));
    const bool verbose = console::CurrentVerbosity() == console::Verbosity::Verbose;
    // ListLimit follows the console verbosity set from --verbose in main, not a separate option.
    request.ListLimit = verbose ? kListedRows : 0;
    const compare::TSides sides{&s.WorkDB, &receiver, &s.ConfigDB, &s.ConfigTran};
    const auto progress = [](const std::string& text) { console::PrintStep(fib::Win1251ToUtf8(text)); };
    // Only --repair chooses the repairing variant. Both variants get the same sides, request and
    // step printer.
    const auto result = options.Has("repair") ? compare::CompareWithRepairFile(sides, request, repairFile, progress)
                                              : compare::Compare(sides, request, progress);
    if (options.Has("repair")) {
        console::PrintStep("Repair file: " + repairFile + " (" + std::to_string(result.RepairOperations) +
                  " operation(s)); import it at the receiver");
    }
    if (format == "json") std::cout << CompareJson(result, verbose, repairFile);
    else std::cout << CompareText(result, verbose);
    // An exit status of 1 means the databases differ, so scripts can test the result without
    // parsing the output.
    return result.Same() ? kSuccess : kFailure;
}

}  // namespace

Command CompareCommand() {
    return {"compare",
            "tell whether a receiver holds what its sender holds for one item (exit 1: different)",
            "--item ID --db SENDER --to RECEIVER [OPTIONS]",
            ConnectionSpecs(true,
                            {{"item", "ID", "the replication item whose tables to compare"},
                             {"to", "PATH", "the receiver ([host:]path); the same login as --db"},
                             {"table", "NAME", "compare this table of the item only (repeatable)"},
                             {"format", "FORMAT", "text (default) or json"},
                             {"repair", "FILE", "also write a log-transport file that makes the receiver equal "
                                                "when imported there"}}),
            &RunCompare};
}

}  // namespace cli
