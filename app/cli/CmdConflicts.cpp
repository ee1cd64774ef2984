// conflicts: the conflicts recorded at a work database, and the operator's decision on a
// held one; conflict-rule: how an item's conflicts are decided.
#include <iostream>
#include <sstream>

#include "app/cli/Commands.h"
#include "app/cli/RunLock.h"
#include "engine/StatusReport.h"
#include "engine/Conflicts.h"
#include "fib/CodePage1251.h"

namespace cli {

namespace {

// Converts the database's Win1251 text to UTF-8 for the console, and every table name, field name
// and value shown here passes through it.
std::string Utf8(const std::string& win1251) { return fib::Win1251ToUtf8(win1251); }

// Writes one line per conflict with the operation and where it came from, then one indented line
// per value with its old, new and receiver's text, and ends with a count; for example, three
// conflicts of which one is held end with "3 conflict(s), 1 held".
std::string ConflictsText(const std::vector<conflicts::TConflict>& list) {
    std::ostringstream out;
    long long held = 0;
    for (const auto& c : list) {
        // The held count is taken in the same pass over the list as the printing.
        held += c.Held() ? 1 : 0;
        out << "conflict " << c.Id << ": " << c.Outcome << ", " << c.Kind << " " << c.Oper << " " << Utf8(c.Table)
            << " (DD_REPL_DB=" << c.Op.Db << ", DD_REPL_KEY=" << c.Key << "), operation " << c.Op.Id
            << " from database " << c.Op.Sender << " (item " << c.Item << "), rule " << c.Rule << ", detected "
            << c.Detected << "\n";
        for (const auto& v : c.Values)
            out << "    " << Utf8(v.Field) << ": old \"" << Utf8(v.Old) << "\", new \"" << Utf8(v.New)
                << "\", receiver \"" << Utf8(v.Receiver) << "\"\n";
    }
    out << list.size() << " conflict(s), " << held << " held\n";
    return out.str();
}

// Holds the same data as the text form, as one object with a "conflicts" array and a "held" count;
// strings go through JsonString, and an empty Decided is written as JSON null rather than as an
// empty string.
std::string ConflictsJson(const std::vector<conflicts::TConflict>& list) {
    std::ostringstream out;
    long long held = 0;
    out << "{\"conflicts\": [";
    for (std::size_t i = 0; i < list.size(); ++i) {
        const auto& c = list[i];
        held += c.Held() ? 1 : 0;
        // The separator goes before every element but the first, so neither array ends with a
        // trailing comma.
        out << (i ? ", " : "") << "{\"id\": " << c.Id << ", \"outcome\": " << JsonString(c.Outcome)
            << ", \"kind\": " << JsonString(c.Kind) << ", \"rule\": " << JsonString(c.Rule)
            << ", \"table\": " << JsonString(Utf8(c.Table)) << ", \"oper\": " << JsonString(std::string(1, c.Oper))
            << ", \"sender_id\": " << c.Op.Sender << ", \"item\": " << c.Item << ", \"operation_id\": " << c.Op.Id
            << ", \"dd_repl_db\": " << c.Op.Db << ", \"dd_repl_key\": " << c.Key
            << ", \"detected\": " << JsonString(c.Detected) << ", \"decided\": "
            << (c.Decided.empty() ? std::string("null") : JsonString(c.Decided)) << ", \"values\": [";
        for (std::size_t j = 0; j < c.Values.size(); ++j) {
            const auto& v = c.Values[j];
            out << (j ? ", " : "") << "{\"field\": " << JsonString(Utf8(v.Field)) << ", \"old\": " << JsonString(Utf8(v.Old))
                << ", \"new\": " << JsonString(Utf8(v.New)) << ", \"receiver\": " << JsonString(Utf8(v.Receiver)) << "}";
        }
        out << "]}";
    }
    out << "], \"held\": " << held << "}\n";
    return out.str();
}

// Lists the conflicts when neither --apply nor --drop is given, and otherwise decides the one
// conflict named; all option checks run before any lock or connection.
int RunConflicts(const Options& options) {
    if (!options.Has("db")) throw UsageError("option --db is required");
    const std::string format = options.Get("format", "text");
    if (format != "text" && format != "json") throw UsageError("option --format takes text or json");
    if (options.Has("apply") && options.Has("drop")) throw UsageError("give either --apply or --drop, not both");
    const bool deciding = options.Has("apply") || options.Has("drop");
    // The id comes from whichever of the two options is present; when neither is, the default 0 is
    // read but never used, because deciding is false.
    const int id = options.GetInt(options.Has("apply") ? "apply" : "drop", 0);
    if (deciding && id <= 0) throw UsageError("options --apply and --drop need the id of a conflict");

    // Only a decision takes the database's run lock, so a plain listing does not wait on it; the
    // lock is taken before the Session connects and is held until the function returns.
    std::optional<RunLock> lock;
    if (deciding)
        lock.emplace(DatabaseLockPath(options.Get("db")), "a decision on a conflict in " + options.Get("db"), 0);
    Session s(options, true);
    conflicts::TConflictDecisions decisions(s.Replicator);
    if (!deciding) {
        // With --held, only the conflicts whose operation waits for a decision are listed.
        const auto list = decisions.List(options.Has("held"));
        std::cout << (format == "json" ? ConflictsJson(list) : ConflictsText(list));
        return kSuccess;
    }
    const auto result = options.Has("apply") ? decisions.Apply(id) : decisions.Drop(id);
    // A refused decision is not an exception: the engine's message is printed as an error and the
    // command returns kFailure.
    if (!result.Done) {
        console::PrintError(Utf8(result.Message));
        return kFailure;
    }
    console::PrintStep(Utf8(result.Message));
    return kSuccess;
}

// The configuration database and its login, then more.
std::vector<OptionSpec> RuleSpecs(const std::vector<OptionSpec>& more) {
    // The connection options come first, without db, quiet, verbose and help; the command's own
    // options come next, and the common options come last.
    std::vector<OptionSpec> specs;
    for (auto& spec : ConnectionSpecs(true))
        if (spec.Name != "db" && spec.Name != "quiet" && spec.Name != "verbose" && spec.Name != "help")
            specs.push_back(spec);
    specs.insert(specs.end(), more.begin(), more.end());
    for (auto& spec : CommonSpecs()) specs.push_back(spec);
    return specs;
}

int RunConflictRule(const Options& options) {
    if (!options.Has("item")) throw UsageError("option --item is required");
    // Has("item") was checked above, so the default 0 is used only when the option's value does
    // not read as a number.
    const int item = options.GetInt("item", 0);
    std::optional<TConflictRule> rule;
    if (options.Has("rule")) {
        rule = conflicts::ParseRule(options.Get("rule"));
        // ParseRule gives an empty optional for a name it does not know, and that becomes the
        // usage error.
        if (!rule) throw UsageError("option --rule takes sender, receiver, hold or configured");
    }
    // The rules live in the configuration database alone.
    TFIBDatabase db;
    TFIBTransaction tr;
    // The configuration login falls back to the work database's login.
    Connect(db, tr, ConfigPath(options), ConfigLogin(options, WorkLogin(options)));
    TReplicator r;
    // The replicator gets only the configuration connection, because no work database is opened.
    r.SetConfigDB(&db);
    r.SetCfgTran(&tr);
    TFIBQuery q(&db, &tr);
    // The item is checked first, so a missing item ends with an error and no rule is written for
    // it.
    q.SetSQL("select ID from DD_REPL_ITEMS where ID = :Id");
    q.ParamByName("Id").SetAsInteger(item);
    q.ExecQuery();
    if (q.Eof()) {
        console::PrintError("replication item " + std::to_string(item) + " does not exist");
        return kFailure;
    }
    // The query is closed before SetRule and ReadRules use the same transaction.
    q.Close();
    // Without --table, an empty name is stored, and the listing below shows an empty table as
    // "(every table)".
    if (rule) conflicts::SetRule(r, item, fib::Utf8ToWin1251(options.Get("table")), *rule);
    // The listing runs after any change, so it shows the rules as they stand now; every rule is
    // read and filtered here to this item.
    for (const auto& setting : conflicts::ReadRules(r))
        if (setting.Item == item)
            std::cout << "item " << item << " " << (setting.Table.empty() ? "(every table)" : Utf8(setting.Table)) << ": "
                      << conflicts::RuleName(setting.Rule) << "\n";
    return kSuccess;
}

}  // namespace

Command ConflictsCommand() {
    return {"conflicts",
            "list the conflicts recorded here, or apply or drop an operation a conflict holds",
            "--db PATH [OPTIONS]",
            ConnectionSpecs(true, {{"format", "FORMAT", "text (default) or json"},
                                   {"held", "", "list only the conflicts whose operation waits for a decision"},
                                   {"apply", "ID", "apply the held operation of conflict ID (its sender wins)"},
                                   {"drop", "ID", "drop the held operation of conflict ID (the receiver keeps its row)"}}),
            &RunConflicts};
}

Command ConflictRuleCommand() {
    return {"conflict-rule",
            "set how the conflicts of a replication item are decided, and show its rules",
            "--item ID [--table NAME] [--rule RULE] [OPTIONS]",
            RuleSpecs({{"item", "ID", "the replication item (required)"},
                                   {"table", "NAME", "the rule for this table of the item (default: every table)"},
                                   {"rule", "RULE", "sender (the default: the sender's operation is applied), "
                                                    "receiver (recorded, not applied), hold (waits for the "
                                                    "operator), configured (removes the rule)"}}),
            &RunConflictRule};
}

}  // namespace cli
