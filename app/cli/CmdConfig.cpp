// config: the configuration database edited without SQL: databases, replication items,
// data flows, the tables and columns of a flow, export conditions and the generators an
// item carries; the whole
// configuration shown as a file and applied from one.
#include <algorithm>
#include <fstream>
#include <iostream>
#include <sstream>

#include "app/cli/Commands.h"
#include "app/cli/ConfigForms.h"
#include "engine/Configuration.h"
#include "engine/SqlText.h"
#include "fib/CodePage1251.h"

namespace cli {

namespace {

namespace cfg = quillon::config;

// The configuration database and, when --db is given, the work database whose catalogue
// names the tables and columns of a flow. Nothing is written until Commit.
struct TConfigSession {
    // The work database is opened only when --db is given, and before the configuration database.
    // HasWork records whether Editor() can pass it on.
    explicit TConfigSession(const Options& options) {
        const Login login = WorkLogin(options);
        if (options.Has("db")) {
            Connect(WorkDB, WorkTran, options.Get("db"), login);
            HasWork = true;
        }
        Connect(ConfigDB, ConfigTran, ConfigPath(options), ConfigLogin(options, login));
    }
    ~TConfigSession() {
        // Closing rolls back whatever was not committed.
        for (TFIBDatabase* db : {&WorkDB, &ConfigDB}) try {
                if (db->Connected()) db->Close();
            } catch (...) {
            }
    }
    cfg::TEditor Editor() {
        // Without a work database the editor gets only the configuration connection. Run requires
        // --db beforehand for the verbs that read the work catalogue.
        return HasWork ? cfg::TEditor(ConfigDB, ConfigTran, &WorkDB, &WorkTran) : cfg::TEditor(ConfigDB, ConfigTran);
    }
    // Only the configuration transaction is committed. The work database is only read from and is
    // rolled back when the session is closed.
    void Commit() { ConfigTran.Commit(); }

    TFIBDatabase WorkDB;
    TFIBTransaction WorkTran;
    TFIBDatabase ConfigDB;
    TFIBTransaction ConfigTran;
    bool HasWork = false;
};

// The positional words after "config".
class TArgs {
public:
    explicit TArgs(const Options& options) : FWords(options.Positional()) {}
    std::size_t Size() const { return FWords.size(); }
    const std::string& Word(std::size_t at) const { return FWords[at]; }
    // Exactly n words, or a usage error showing the form.
    void Need(std::size_t n, const std::string& form) const {
        if (FWords.size() != n) throw UsageError("expected: config " + form);
    }
    std::string Text(std::size_t at) const { return fib::Utf8ToWin1251(FWords[at]); }
    int Number(std::size_t at) const { return WholeNumber(FWords[at]); }
    static int WholeNumber(const std::string& w) {
        // At most nine digits and no sign, so std::stoi never overflows (999999999 is below 2^31)
        // and negative numbers are refused. For example, "42" gives 42, while "-1" and "4 2" are
        // usage errors.
        if (w.empty() || w.size() > 9 || w.find_first_not_of("0123456789") != std::string::npos)
            throw UsageError("\"" + w + "\" is not a whole number");
        return std::stoi(w);
    }

private:
    // A reference to the Options' positional vector, so the Options object must outlive this
    // TArgs, as it does in Run.
    const std::vector<std::string>& FWords;
};

// "A,B,C" split at commas, blanks around each name dropped.
std::vector<std::string> List(const std::string& text) {
    std::vector<std::string> names;
    std::stringstream in(text);
    std::string name;
    while (std::getline(in, name, ','))
        if (!fib::Trim(name).empty()) names.push_back(fib::Utf8ToWin1251(fib::Trim(name)));
    // A list that is empty after trimming, such as "," or " ", is a usage error.
    if (names.empty()) throw UsageError("give at least one name");
    return names;
}

std::string U(const std::string& win1251) { return fib::Win1251ToUtf8(win1251); }

int Show(const Options& options, TConfigSession& s) {
    const std::string format = options.Get("format", "text");
    if (format != "text" && format != "json") throw UsageError("option --format takes text or json");
    // The whole configuration is read within the open configuration transaction, then written to
    // standard output as text or JSON.
    const cfg::TConfiguration c = cfg::ReadConfiguration(s.ConfigDB, s.ConfigTran);
    std::cout << (format == "json" ? ConfigurationJson(c) : ConfigurationText(c));
    return kSuccess;
}

int Apply(const TArgs& a, TConfigSession& s) {
    a.Need(2, "apply FILE");
    // Read in binary mode so the text reaches the parser byte for byte.
    std::ifstream in(a.Word(1), std::ios::binary);
    if (!in) throw CliFailure("cannot read " + a.Word(1));
    std::stringstream text;
    text << in.rdbuf();
    cfg::TConfiguration c;
    try {
        c = ParseConfiguration(text.str());
    } catch (const CliFailure& e) {
        // Prefixes the parser's message with the file name. Other exceptions pass through
        // unchanged.
        throw CliFailure(a.Word(1) + ", " + e.what());
    }
    // Nothing is committed until the whole configuration has been written. If writing fails, the
    // session's destructor rolls everything back.
    cfg::WriteConfiguration(s.ConfigDB, s.ConfigTran, c);
    s.Commit();
    console::PrintStep("Configuration applied: " + std::to_string(c.Databases.size()) + " database(s), " +
              std::to_string(c.Items.size()) + " item(s), " + std::to_string(c.Flows.size()) + " flow(s)");
    return kSuccess;
}

int Databases(const TArgs& a, TConfigSession& s) {
    // Missing verbs and unknown verbs both fall through to the usage error below.
    const std::string verb = a.Size() > 1 ? a.Word(1) : "";
    cfg::TEditor e = s.Editor();
    if (verb == "list") {
        a.Need(2, "database list");
        // Listing only reads, so it does not commit.
        for (const auto& d : cfg::ReadConfiguration(s.ConfigDB, s.ConfigTran).Databases)
            std::cout << d.Id << "\t" << U(d.Name) << "\n";
        return kSuccess;
    }
    if (verb == "add") {
        a.Need(4, "database add ID NAME");
        e.AddDatabase(a.Number(2), a.Text(3));
        s.Commit();
        console::PrintStep("Database " + a.Word(2) + " added");
    } else if (verb == "change") {
        a.Need(4, "database change ID NAME");
        e.RenameDatabase(a.Number(2), a.Text(3));
        s.Commit();
        console::PrintStep("Database " + a.Word(2) + " renamed");
    } else if (verb == "remove") {
        a.Need(3, "database remove ID");
        e.RemoveDatabase(a.Number(2));
        s.Commit();
        console::PrintStep("Database " + a.Word(2) + " removed");
    } else {
        throw UsageError("expected: config database list|add|change|remove");
    }
    return kSuccess;
}

std::optional<int> NumberOption(const Options& options, const char* name) {
    if (!options.Has(name)) return std::nullopt;
    // Gives nullopt when the option is absent, so callers can tell an ID that was not given apart
    // from an invalid one, which throws.
    return TArgs::WholeNumber(options.Get(name));
}

int Items(const Options& options, const TArgs& a, TConfigSession& s) {
    const std::string verb = a.Size() > 1 ? a.Word(1) : "";
    cfg::TEditor e = s.Editor();
    if (verb == "list") {
        a.Need(2, "item list");
        const auto c = cfg::ReadConfiguration(s.ConfigDB, s.ConfigTran);
        for (const auto& i : c.Items) {
            std::cout << i.Id << "\t" << U(i.Name) << "\tsender " << i.Sender << "\treceiver " << i.Receiver << "\tflows";
            for (int f : i.Flows) std::cout << " " << f;
            std::cout << "\n";
        }
        return kSuccess;
    }
    if (verb == "add") {
        a.Need(3, "item add NAME --sender ID --receiver ID");
        if (!options.Has("sender") || !options.Has("receiver")) throw UsageError("item add needs --sender and --receiver");
        // Both options were checked just above, so dereferencing the optionals here is safe.
        const int id = e.AddItem(a.Text(2), *NumberOption(options, "sender"), *NumberOption(options, "receiver"));
        s.Commit();
        console::PrintStep("Item " + std::to_string(id) + " added");
        // The new ID is also printed alone on standard output, so scripts can capture it.
        std::cout << id << "\n";
    } else if (verb == "change") {
        a.Need(3, "item change ITEM [--name NAME] [--sender ID] [--receiver ID]");
        if (!options.Has("name") && !options.Has("sender") && !options.Has("receiver"))
            throw UsageError("item change needs --name, --sender or --receiver");
        // The item is named by the ITEM word, which the help says may be either its ID or its
        // name.
        const int id = e.FindItem(a.Text(2));
        std::optional<std::string> name;
        if (options.Has("name")) name = fib::Utf8ToWin1251(options.Get("name"));
        // Each option not given is passed as nullopt.
        e.ChangeItem(id, name, NumberOption(options, "sender"), NumberOption(options, "receiver"));
        s.Commit();
        console::PrintStep("Item " + std::to_string(id) + " changed");
    } else if (verb == "remove") {
        a.Need(3, "item remove ITEM");
        const int id = e.FindItem(a.Text(2));
        e.RemoveItem(id);
        s.Commit();
        console::PrintStep("Item " + std::to_string(id) + " removed with its links, conditions, conflict rules, generators and export history");
    } else {
        throw UsageError("expected: config item list|add|change|remove");
    }
    return kSuccess;
}

int Flows(const Options& options, const TArgs& a, TConfigSession& s) {
    const std::string verb = a.Size() > 1 ? a.Word(1) : "";
    cfg::TEditor e = s.Editor();
    if (verb == "list") {
        a.Need(2, "flow list");
        for (const auto& f : cfg::ReadConfiguration(s.ConfigDB, s.ConfigTran).Flows)
            std::cout << f.Id << "\t" << U(f.Name) << "\t" << f.Tables.size() << " table(s)\n";
        return kSuccess;
    }
    if (verb == "add") {
        a.Need(3, "flow add NAME [--item ITEM]");
        std::optional<int> item;
        // The item is resolved before the flow is added, so an unknown item fails without leaving
        // a new flow behind.
        if (options.Has("item")) item = e.FindItem(fib::Utf8ToWin1251(options.Get("item")));
        const int id = e.AddFlow(a.Text(2), item);
        s.Commit();
        console::PrintStep("Flow " + std::to_string(id) + " added" + (item ? " and linked to item " + std::to_string(*item) : ""));
        std::cout << id << "\n";
    } else if (verb == "change") {
        a.Need(4, "flow change FLOW NAME");
        const int id = e.FindFlow(a.Text(2));
        e.RenameFlow(id, a.Text(3));
        s.Commit();
        console::PrintStep("Flow " + std::to_string(id) + " renamed");
    } else if (verb == "remove") {
        a.Need(3, "flow remove FLOW");
        const int id = e.FindFlow(a.Text(2));
        e.RemoveFlow(id);
        s.Commit();
        console::PrintStep("Flow " + std::to_string(id) + " removed with its tables, columns and links");
    } else if (verb == "link" || verb == "unlink") {
        a.Need(3, "flow " + verb + " FLOW --item ITEM");
        if (!options.Has("item")) throw UsageError("flow " + verb + " needs --item");
        const int id = e.FindFlow(a.Text(2));
        const int item = e.FindItem(fib::Utf8ToWin1251(options.Get("item")));
        // Link and unlink share the argument checks and lookups, and differ only in this call and
        // the message.
        if (verb == "link")
            e.LinkFlow(id, item);
        else
            e.UnlinkFlow(id, item);
        s.Commit();
        console::PrintStep("Flow " + std::to_string(id) + (verb == "link" ? " linked to" : " unlinked from") + " item " +
                  std::to_string(item));
    } else {
        throw UsageError("expected: config flow list|add|change|remove|link|unlink");
    }
    return kSuccess;
}

void PrintTable(const cfg::TTableRow& t) {
    std::cout << U(t.Name) << "\n";
    for (const auto& c : t.Columns) {
        std::cout << "  " << U(c.Name);
        // The lookup is printed if either part is set, so a half-filled lookup still shows.
        if (!c.Lookup.Table.empty() || !c.Lookup.Field.empty())
            std::cout << "\tlookup " << U(c.Lookup.Table) << "." << U(c.Lookup.Field);
        std::cout << "\n";
    }
}

int Tables(const Options& options, const TArgs& a, TConfigSession& s) {
    const std::string verb = a.Size() > 1 ? a.Word(1) : "";
    cfg::TEditor e = s.Editor();
    if (verb == "list") {
        a.Need(3, "table list FLOW");
        // The flow is resolved first, so an unknown flow is an error rather than an empty list.
        const int id = e.FindFlow(a.Text(2));
        for (const auto& f : cfg::ReadConfiguration(s.ConfigDB, s.ConfigTran).Flows)
            if (f.Id == id)
                for (const auto& t : f.Tables) PrintTable(t);
        return kSuccess;
    }
    if (verb == "add") {
        a.Need(4, "table add FLOW TABLE [--columns all|A,B,...] --db PATH");
        const std::string columns = options.Get("columns", "all");
        const int id = e.FindFlow(a.Text(2));
        // "all" is passed as an empty column list. Any other value must name at least one column,
        // and List enforces that.
        const auto added = e.AddTable(id, a.Text(3), columns == "all" ? std::vector<std::string>{} : List(columns));
        s.Commit();
        console::PrintStep(std::to_string(added.size()) + " column(s) of table " + a.Word(3) + " added to flow " + std::to_string(id));
    } else if (verb == "remove") {
        a.Need(4, "table remove FLOW TABLE");
        const int id = e.FindFlow(a.Text(2));
        e.RemoveTable(id, a.Text(3));
        s.Commit();
        console::PrintStep("Table " + a.Word(3) + " removed from flow " + std::to_string(id));
    } else {
        throw UsageError("expected: config table list|add|remove");
    }
    return kSuccess;
}

int Columns(const Options& options, const TArgs& a, TConfigSession& s) {
    const std::string verb = a.Size() > 1 ? a.Word(1) : "";
    cfg::TEditor e = s.Editor();
    if (verb == "add") {
        a.Need(5, "column add FLOW TABLE A,B,... --db PATH");
        const int id = e.FindFlow(a.Text(2));
        // Adding columns uses the same AddTable call as table add, with the named columns.
        const auto added = e.AddTable(id, a.Text(3), List(a.Word(4)));
        s.Commit();
        console::PrintStep(std::to_string(added.size()) + " column(s) added to table " + a.Word(3) + " of flow " + std::to_string(id));
    } else if (verb == "remove") {
        a.Need(5, "column remove FLOW TABLE A,B,...");
        const int id = e.FindFlow(a.Text(2));
        e.RemoveColumns(id, a.Text(3), List(a.Word(4)));
        s.Commit();
        console::PrintStep("Column(s) removed from table " + a.Word(3) + " of flow " + std::to_string(id));
    } else if (verb == "change") {
        a.Need(5, "column change FLOW TABLE COLUMN --lookup TABLE.FIELD|none --db PATH");
        if (!options.Has("lookup")) throw UsageError("column change needs --lookup TABLE.FIELD or --lookup none");
        const std::string lookup = options.Get("lookup");
        cfg::TLookup target;
        if (lookup != "none") {
            const auto dot = lookup.find('.');
            // The text is split at its first dot and both parts must be non-empty. For example,
            // "T.F" gives table T and field F, while ".F", "T." and "TF" are refused. "none"
            // leaves the lookup empty.
            if (dot == std::string::npos || dot == 0 || dot + 1 == lookup.size())
                throw UsageError("option --lookup takes TABLE.FIELD or none");
            target = {fib::Utf8ToWin1251(lookup.substr(0, dot)), fib::Utf8ToWin1251(lookup.substr(dot + 1))};
        }
        const int id = e.FindFlow(a.Text(2));
        e.SetLookup(id, a.Text(3), a.Text(4), target);
        s.Commit();
        console::PrintStep("Lookup of column " + a.Word(3) + "." + a.Word(4) + " of flow " + std::to_string(id) + " set");
    } else {
        throw UsageError("expected: config column add|remove|change");
    }
    return kSuccess;
}

int Conditions(const Options& options, const TArgs& a, TConfigSession& s) {
    const std::string verb = a.Size() > 1 ? a.Word(1) : "";
    cfg::TEditor e = s.Editor();
    if (verb == "list") {
        if (a.Size() > 3) throw UsageError("expected: config condition list [ITEM]");
        // With an ITEM word, only that item's conditions are printed, and an unknown item is an
        // error. Without it, every item's conditions are printed.
        const std::optional<int> only = a.Size() == 3 ? std::optional<int>(e.FindItem(a.Text(2))) : std::nullopt;
        for (const auto& i : cfg::ReadConfiguration(s.ConfigDB, s.ConfigTran).Items)
            if (!only || i.Id == *only)
                for (const auto& c : i.Conditions) std::cout << i.Id << "\t" << U(c.Table) << "\t" << U(c.Text) << "\n";
        return kSuccess;
    }
    if (verb == "set") {
        if (a.Size() != 4 && a.Size() != 5) throw UsageError("expected: config condition set ITEM TABLE (TEXT|--file FILE)");
        // Exactly one source is allowed. A fifth word together with --file, or neither of them, is
        // refused in one test.
        if ((a.Size() == 5) == options.Has("file")) throw UsageError("give the condition either as TEXT or with --file");
        std::string text;
        if (a.Size() == 5) {
            text = a.Word(4);
        } else {
            std::ifstream in(options.Get("file"), std::ios::binary);
            if (!in) throw CliFailure("cannot read " + options.Get("file"));
            std::stringstream all;
            all << in.rdbuf();
            text = all.str();
            while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        }
        const int item = e.FindItem(a.Text(2));
        // Both the table and the condition text are converted to WIN1251 before they are stored.
        e.SetCondition(item, a.Text(3), fib::Utf8ToWin1251(text));
        s.Commit();
        console::PrintStep("Condition of table " + a.Word(3) + " set for item " + std::to_string(item));
    } else if (verb == "remove") {
        a.Need(4, "condition remove ITEM TABLE");
        const int item = e.FindItem(a.Text(2));
        e.RemoveCondition(item, a.Text(3));
        s.Commit();
        console::PrintStep("Condition of table " + a.Word(3) + " removed from item " + std::to_string(item));
    } else {
        throw UsageError("expected: config condition list|set|remove");
    }
    return kSuccess;
}

int Generators(const TArgs& a, TConfigSession& s) {
    const std::string verb = a.Size() > 1 ? a.Word(1) : "";
    cfg::TEditor e = s.Editor();
    if (verb == "list") {
        if (a.Size() > 3) throw UsageError("expected: config generator list [ITEM]");
        const std::optional<int> only = a.Size() == 3 ? std::optional<int>(e.FindItem(a.Text(2))) : std::nullopt;
        for (const auto& i : cfg::ReadConfiguration(s.ConfigDB, s.ConfigTran).Items)
            if (!only || i.Id == *only)
                for (const auto& g : i.Generators) std::cout << i.Id << "\t" << U(g) << "\n";
        return kSuccess;
    }
    if (verb == "add") {
        a.Need(4, "generator add ITEM NAME [--db SENDER]");
        const int item = e.FindItem(a.Text(2));
        e.AddGenerator(item, a.Text(3));
        s.Commit();
        console::PrintStep("Generator " + a.Word(3) + " added to item " + std::to_string(item) +
                  ": its receiver is raised to the sender's value at every import");
    } else if (verb == "remove") {
        a.Need(4, "generator remove ITEM NAME");
        const int item = e.FindItem(a.Text(2));
        e.RemoveGenerator(item, a.Text(3));
        s.Commit();
        console::PrintStep("Generator " + a.Word(3) + " removed from item " + std::to_string(item));
    } else {
        throw UsageError("expected: config generator list|add|remove");
    }
    return kSuccess;
}

int Run(const Options& options) {
    const TArgs a(options);
    if (a.Size() == 0)
        throw UsageError("config needs what to do: show, apply, database, item, flow, table, column, condition or generator");
    const std::string kind = a.Word(0);
    static const std::vector<std::string> kinds = {"show", "apply",  "database",  "item",     "flow",
                                                   "table", "column", "condition", "generator"};
    // The word is checked before connecting, so an unknown kind never opens a database.
    if (std::find(kinds.begin(), kinds.end(), kind) == kinds.end()) throw UsageError("unknown config command \"" + kind + "\"");
    if (kind == "show" && a.Size() != 1) throw UsageError("config show takes no further words");
    // Every table and column verb except list and remove reads the work catalogue. That means
    // table add and column add/change need --db before anything connects.
    if ((kind == "table" || kind == "column") && a.Size() > 1 && a.Word(1) != "list" && a.Word(1) != "remove" &&
        !options.Has("db"))
        throw UsageError("config " + kind + " " + a.Word(1) + " reads the work database's catalogue: give --db");
    TConfigSession s(options);
    if (kind == "show") return Show(options, s);
    if (kind == "apply") return Apply(a, s);
    if (kind == "database") return Databases(a, s);
    if (kind == "item") return Items(options, a, s);
    if (kind == "flow") return Flows(options, a, s);
    if (kind == "table") return Tables(options, a, s);
    if (kind == "column") return Columns(options, a, s);
    if (kind == "generator") return Generators(a, s);
    // Every other kind has returned above and the kind was validated, so only "condition" reaches
    // this line.
    return Conditions(options, a, s);
}

std::vector<OptionSpec> ConfigSpecs() {
    auto specs = ConnectionSpecs(
        true, {{"format", "FORMAT", "config show: text (default) or json"},
               {"sender", "ID", "item add/change: the sending database"},
               {"receiver", "ID", "item add/change: the receiving database"},
               {"name", "NAME", "item change: the new name"},
               {"item", "ITEM", "flow add/link/unlink: the item (ID or name)"},
               {"columns", "LIST", "table add: all (default) or the columns, separated by commas"},
               {"lookup", "TABLE.FIELD", "column change: the lookup, or none"},
               {"file", "FILE", "condition set: read the condition from FILE"}});
    // specs[0] is the db entry, because ConnectionSpecs always puts db first. Here its help
    // describes what this command uses the work database for.
    specs[0].Help =
        "work database whose catalogue names a flow's tables and columns (table add, column add/change) or, the "
        "sender's, a generator (generator add)";
    return specs;
}

}  // namespace

// The longest forms, such as "column change FLOW TABLE COLUMN", take five words, which is the
// Positionals limit of 5 given last.
Command ConfigCommand() {
    return {"config",
            "show, apply or edit the configuration: databases, items, flows, tables, columns, conditions, generators",
            "WHAT ... [OPTIONS], where WHAT ... is one of\n"
            "  show [--format text|json]             apply FILE\n"
            "  database list|add ID NAME|change ID NAME|remove ID\n"
            "  item list|add NAME --sender ID --receiver ID|change ITEM [--name N] [--sender ID] [--receiver ID]"
            "|remove ITEM\n"
            "  flow list|add NAME [--item ITEM]|change FLOW NAME|remove FLOW|link FLOW --item ITEM"
            "|unlink FLOW --item ITEM\n"
            "  table list FLOW|add FLOW TABLE [--columns all|A,B] --db WORK|remove FLOW TABLE\n"
            "  column add FLOW TABLE A,B --db WORK|remove FLOW TABLE A,B"
            "|change FLOW TABLE COLUMN --lookup T.F|none --db WORK\n"
            "  condition list [ITEM]|set ITEM TABLE TEXT|set ITEM TABLE --file FILE|remove ITEM TABLE\n"
            "  generator list [ITEM]|add ITEM NAME [--db SENDER]|remove ITEM NAME\n"
            "An ITEM or FLOW is its ID or its name; see quillon-cli(1) for the configuration file.",
            ConfigSpecs(),
            &Run,
            5};
}

}  // namespace cli
