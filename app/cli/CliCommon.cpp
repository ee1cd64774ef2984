/*
 * Parses a subcommand's arguments, builds its help text, works out the logins and opens the
 * database connections that every quillon-cli subcommand uses. Options turns the argument vector
 * into named values and positional words, and records where password values sit so
 * HideSecretArguments can blank them in argv afterwards. WorkLogin and ConfigLogin choose user and
 * password from options, files and environment, and Connect opens one database with one
 * transaction. Session ties these together: it connects the work database and, optionally, the
 * configuration database, then points a TReplicator at them and sends its progress and information
 * to the console.
 */
#include "app/cli/CliCommon.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>

#include "engine/RegularFile.h"
#include "engine/SchemaObjects.h"
#include "fib/CodePage1251.h"
#include "fib/FIBConnect.h"
#include "fib/FIBError.h"
#include "schema/ShippedFile.h"

namespace cli {

namespace {

// A password option: its value is hidden from the process list once read.
bool IsSecret(const OptionSpec& spec) {
    // Matches any option whose name ends in "password", so both "password" and "config-password"
    // count as secret; "password-file" does not, because its value is a path and not the password
    // itself.
    const std::string suffix = "password";
    return spec.Name.size() >= suffix.size() &&
           spec.Name.compare(spec.Name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace

// Each argument is read once, left to right. An option's value is either the text after "=" or the
// next argument, which is then skipped. So "--db a.fdb --quiet x" gives db=a.fdb, quiet present
// with an empty value, and x as a positional word.
Options::Options(const std::vector<std::string>& args, const std::vector<OptionSpec>& specs) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // A bare "--" and anything without the two leading dashes, including single-dash words
        // such as "-h", become positional words.
        if (arg.rfind("--", 0) != 0 || arg == "--") {
            FPositional.push_back(arg);
            continue;
        }
        std::string name = arg.substr(2);
        std::string value;
        bool inlineValue = false;
        if (const auto eq = name.find('='); eq != std::string::npos) {
            value = name.substr(eq + 1);
            name = name.substr(0, eq);
            inlineValue = true;
        }
        const OptionSpec* spec = nullptr;
        // The whole spec list is scanned without stopping, so if two specs share a name, the later
        // one decides whether the option takes a value.
        for (const auto& s : specs)
            if (s.Name == name) spec = &s;
        if (!spec) throw UsageError("unknown option --" + name);
        // A flag has no value name in its spec, so "--quiet=1" is refused. The flag is still
        // stored with an empty value, which is what Has() tests.
        if (spec->Value.empty()) {
            if (inlineValue) throw UsageError("option --" + name + " takes no value");
        } else if (!inlineValue) {
            if (i + 1 >= args.size()) throw UsageError("option --" + name + " needs a value");
            value = args[++i];
            // After ++i, index i points at the argument that holds only the value, so the whole
            // argument is hidden from offset 0.
            if (IsSecret(*spec)) FSecrets.push_back({i, 0});
        } else if (IsSecret(*spec)) {
            // For "--password=abc", arg.size() is 14 and value.size() is 3, so the offset is 11,
            // the position of 'a' just after the '='.
            FSecrets.push_back({i, arg.size() - value.size()});
        }
        // A repeated option keeps its last value for Get() and Has(), while GetAll() returns every
        // occurrence in order.
        FValues[name] = value;
        FAllValues[name].push_back(value);
    }
}

// Relies on argv[index] being the same argument as args[index] in the constructor. The caller
// passes argv starting just after the command word, matching the args vector from which the
// command was erased.
void HideSecretArguments(const Options& options, char** argv) {
    for (const auto& [index, offset] : options.SecretValues()) {
        char* text = argv[index] + offset;
        // An empty value such as "--password=" has nothing to overwrite.
        if (*text == '\0') continue;
        // "x" and zeros: ps shows "--password x", and the length is not kept in the text.
        text[0] = 'x';
        std::memset(text + 1, 0, std::strlen(text + 1));
    }
}

std::vector<std::string> Options::GetAll(const std::string& name) const {
    const auto it = FAllValues.find(name);
    return it == FAllValues.end() ? std::vector<std::string>{} : it->second;
}

std::string Options::Get(const std::string& name, const std::string& fallback) const {
    const auto it = FValues.find(name);
    return it == FValues.end() ? fallback : it->second;
}

int Options::GetInt(const std::string& name, int fallback) const {
    if (!Has(name)) return fallback;
    const std::string text = Get(name);
    try {
        std::size_t used = 0;
        const long value = std::stol(text, &used);
        // std::stol skips leading blanks and stops at the first non-digit, so the check on used
        // rejects trailing text. For example, "12abc" leaves used at 2, not 5, and becomes a
        // UsageError. Values outside the 32-bit range are refused the same way.
        if (used != text.size() || value < INT32_MIN || value > INT32_MAX) throw std::invalid_argument(text);
        return static_cast<int>(value);
    } catch (const std::exception&) {
        throw UsageError("option --" + name + " needs a whole number, not \"" + text + "\"");
    }
}

namespace {

// The option's help after its name, wrapped at 79 columns under the first line's text.
std::string WrapHelp(const std::string& left, const std::string& help) {
    // The option column is 26 characters wide, and continuation lines are indented to that column
    // so the help text lines up under the first line's help.
    const std::size_t width = 79, indent = 26;
    std::string text = left, line;
    std::size_t column = left.size();
    std::size_t pos = 0;
    while (pos < help.size()) {
        std::size_t end = help.find(' ', pos);
        if (end == std::string::npos) end = help.size();
        const std::string word = help.substr(pos, end - pos);
        // A word that would pass column 79 starts a new line indented by 26 spaces. The column >
        // indent test stops a single long word from causing an empty wrapped line right at the
        // indent.
        if (column > indent && column + 1 + word.size() > width) {
            text += "\n" + std::string(indent, ' ');
            column = indent;
        } else if (column > left.size() || (column == left.size() && pos > 0)) {
            text += ' ';
            ++column;
        }
        text += word;
        column += word.size();
        pos = end + 1;
    }
    return text + "\n";
}

}  // namespace

std::string CommandHelp(const Command& command) {
    std::string text = std::string("Usage: quillon-cli ") + command.Name + " " + command.Usage + "\n" +
                       command.Summary + "\n";
    if (!command.Specs.empty()) text += "\nOptions:\n";
    for (const auto& s : command.Specs) {
        std::string left = "  --" + s.Name + (s.Value.empty() ? "" : " " + s.Value);
        // A short "--name VALUE" is padded to the 26-column help position. A longer one gets two
        // spaces instead, and WrapHelp still indents later lines to column 26.
        if (left.size() < 26) left.resize(26, ' ');
        else left += "  ";
        text += WrapHelp(left, s.Help);
    }
    return text;
}

std::vector<OptionSpec> LoginSpecs() {
    return {{"user", "NAME", "user name (default: $ISC_USER, else SYSDBA)"},
            {"password", "TEXT", "password (default: $ISC_PASSWORD, else masterkey); the embedded engine "
                                 "does not check passwords, a server does. Other users can see a password "
                                 "given here in the process list until the program has read it; "
                                 "--password-file or $ISC_PASSWORD keep it private"},
            {"password-file", "FILE", "read the password from the first line of FILE (a regular file of at "
                                      "most 64 KiB)"}};
}

std::vector<OptionSpec> CommonSpecs() {
    return {{"quiet", "", "print only warnings and errors"},
            {"verbose", "", "print every message of the engine"},
            {"help", "", "show this help"}};
}

// The resulting order is db, then config, the three login options, config-user and
// config-password, then more, and last the common flags. ConfigSpecs in the config command depends
// on db staying first.
std::vector<OptionSpec> ConnectionSpecs(bool withConfig, const std::vector<OptionSpec>& more) {
    std::vector<OptionSpec> specs = {{"db", "PATH", "work database ([host:]path)"}};
    if (withConfig)
        specs.push_back({"config", "PATH", "configuration database (default: Db/replcfg.gdb beside the program, "
                                           "else share/quillon/replcfg.gdb of the installation)"});
    for (auto& spec : LoginSpecs()) specs.push_back(spec);
    if (withConfig) {
        specs.push_back({"config-user", "NAME", "user name for the configuration database (default: --user)"});
        specs.push_back({"config-password", "TEXT", "its password (default: the work database's); seen in the "
                                                    "process list like --password"});
    }
    specs.insert(specs.end(), more.begin(), more.end());
    for (auto& spec : CommonSpecs()) specs.push_back(spec);
    return specs;
}

// Uses the Linux /proc/self/exe link to find the executable's folder. If the link cannot be read,
// it falls back to the current working directory.
std::string ProgramFolder() {
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return std::filesystem::current_path().string();
    return exe.parent_path().string();
}

std::string DefaultConfigPath() { return shipped::DefaultConfigDatabase(ProgramFolder()); }

std::string ConfigPath(const Options& options) { return options.Get("config", DefaultConfigPath()); }

std::string EnvOr(const char* name, const char* fallback) {
    const char* value = std::getenv(name);
    // An empty variable, such as ISC_USER= set to nothing, is treated as unset, and the fallback
    // is used.
    return value && *value ? value : fallback;
}

namespace {

// The first line of a password file, without its line end, as Firebird's tools read it.
// Only a small regular file is read: a FIFO or a device would hang or flood the program.
std::string ReadPasswordFile(const std::string& path) {
    std::optional<std::string> text;
    try {
        text = regularfile::ReadSmallFile(path);
    } catch (const regularfile::TFileRefused& refused) {
        throw CliFailure("cannot read password file " + path + ": " + refused.what());
    }
    // ReadSmallFile reports a missing file by returning no value rather than throwing, so that
    // case gets the standard "no such file" text here.
    if (!text) throw CliFailure("cannot read password file " + path + ": " + std::strerror(ENOENT));
    // If there is no newline, find returns npos and substr keeps the whole text. Only one trailing
    // carriage return is removed, which covers files with CRLF line ends.
    std::string line = text->substr(0, text->find('\n'));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

}  // namespace

Login WorkLogin(const Options& options) {
    // Checked before anything is read, so a conflicting command line never opens the password
    // file.
    if (options.Has("password") && options.Has("password-file"))
        throw UsageError("give either --password or --password-file, not both");
    Login login;
    login.User = options.Get("user", EnvOr("ISC_USER", "SYSDBA"));
    if (options.Has("password")) login.Password = options.Get("password");
    else if (options.Has("password-file")) login.Password = ReadPasswordFile(options.Get("password-file"));
    else login.Password = EnvOr("ISC_PASSWORD", "masterkey");
    return login;
}

Login ConfigLogin(const Options& options, const Login& work) {
    // Each field falls back on its own. With only --config-user given, the configuration database
    // uses that user together with the work database's password.
    return {options.Get("config-user", work.User), options.Get("config-password", work.Password)};
}

bool IsLocalDatabase(const std::string& name) {
    // "host:/path", "host/port:/path" and "inet://host/path" go to a server.
    const auto colon = name.find(':');
    if (colon == std::string::npos) return true;
    const auto slash = name.find('/');
    // A name with no colon, or whose first slash comes before its first colon, is treated as a
    // local file. For example, "/srv/a:b.fdb" has its slash at 0 and colon at 6, so it is local.
    // "localhost:/data/w.fdb" has its colon at 9 and slash at 10, so it goes to a server.
    return slash != std::string::npos && slash < colon;
}

void Connect(TFIBDatabase& db, TFIBTransaction& tr, const std::string& path, const Login& login) {
    std::error_code ec;
    // Only local names are checked for existence. The error code keeps exists() from throwing, and
    // any failure to check is reported as a missing database.
    if (IsLocalDatabase(path) && !std::filesystem::exists(path, ec))
        throw CliFailure("database " + path + " does not exist");
    try {
        fib::ConnectDatabase(db, path, login.User, login.Password);
    } catch (const EFIBInterBaseError& e) {
        // The embedded engine opens a file for one process at a time.
        if (fib::ErrorCategory(e) == fib::TErrorCategory::DatabaseInUse)
            throw CliFailure("another program has " + path + " open; use a server name such as localhost:" +
                                     path + " for shared access");
        throw;
    }
    // The transaction is bound and started only after a successful connect, so callers always get
    // a started transaction on an open database.
    fib::BindTransaction(db, tr);
    tr.StartTransaction();
}

Preparation CheckPreparation(Session& s, const std::string& database) {
    const preparation::TPreparationState state = preparation::Read(s.Replicator);
    Preparation p;
    p.Prepared = state.Prepared;
    // Problem has two meanings here. When the database is not prepared it explains that, and when
    // it is prepared it carries the engine's earlier-version text, which is empty when an import
    // can go ahead.
    if (!p.Prepared)
        p.Problem = "database " + database + " is not prepared for replication";
    else
        p.Problem = fib::Win1251ToUtf8(state.EarlierVersion);
    return p;
}

Session::Session(const Options& options, bool withConfig) {
    // Checked before any connection is made, so a missing --db costs no connection attempt.
    if (!options.Has("db")) throw UsageError("option --db is required");
    const Login login = WorkLogin(options);
    Connect(WorkDB, WorkTran, options.Get("db"), login);
    // The work database is connected first. If it fails, the configuration database is never
    // opened, and the configuration login reuses the work login's user and password as its
    // defaults.
    if (withConfig) Connect(ConfigDB, ConfigTran, ConfigPath(options), ConfigLogin(options, login));
    Replicator.SetWorkDB(&WorkDB);
    Replicator.SetTran(&WorkTran);
    if (withConfig) {
        Replicator.SetConfigDB(&ConfigDB);
        Replicator.SetCfgTran(&ConfigTran);
    }
    // These callbacks capture nothing, so they stay valid for as long as the Replicator exists.
    // Information messages are shown as warnings.
    Replicator.OnProgress = [](TReplicator&, const TJobProgress& progress) { console::PrintProgress(progress); };
    Replicator.OnInformation = [](TReplicator&, const std::string& text) { console::PrintWarning(text); };
}

// Errors from Close are swallowed because a destructor must not throw. ConfigDB is closed even
// when it was never connected, and any error from that is dropped too.
Session::~Session() {
    // Disconnecting rolls back what the operation did not commit.
    try {
        WorkDB.Close();
    } catch (...) {
    }
    try {
        ConfigDB.Close();
    } catch (...) {
    }
}

}  // namespace cli
