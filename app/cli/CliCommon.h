#pragma once
// What every subcommand of quillon-cli shares: option parsing, exit codes, the
// connections to the work and configuration databases, and progress output.
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "engine/Console.h"
#include "engine/QuotedText.h"
#include "engine/Replicator.h"

namespace cli {

// The command line writes JSON through the engine's one quoting.
using quotedtext::JsonString;

enum ExitCode { kSuccess = 0, kFailure = 1, kUsage = 2 };

// Bad command-line input; the program prints it with a hint to the command's help and
// exits with kUsage.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// An error of the command line itself (a file it cannot read, a run that is already going on);
// its text is UTF-8, unlike the engine's and the server's, which are WIN1251.
struct CliFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct OptionSpec {
    std::string Name;    // without the leading "--"
    std::string Value;   // name of the value in the help ("PATH"); empty for a flag
    std::string Help;
};

// The options of one subcommand: "--name value", "--name=value" or "--flag".
class Options {
public:
    Options(const std::vector<std::string>& args, const std::vector<OptionSpec>& specs);
    bool Has(const std::string& name) const { return FValues.count(name) != 0; }
    std::string Get(const std::string& name, const std::string& fallback = {}) const;
    // Every value of an option that may be given more than once, in order.
    std::vector<std::string> GetAll(const std::string& name) const;
    // An integer option; raises UsageError when the value is not a whole number.
    int GetInt(const std::string& name, int fallback) const;
    const std::vector<std::string>& Positional() const { return FPositional; }
    // Where the values of password options stand: the argument's index and the offset of
    // the value in it (after "=" in "--password=TEXT").
    const std::vector<std::pair<std::size_t, std::size_t>>& SecretValues() const { return FSecrets; }

private:
    std::map<std::string, std::string> FValues;
    std::map<std::string, std::vector<std::string>> FAllValues;
    std::vector<std::string> FPositional;
    std::vector<std::pair<std::size_t, std::size_t>> FSecrets;
};

// Overwrites the password values in the argument list the options were parsed from (argv
// holds the same arguments at the same indexes), so that other users no longer see them
// in the process list.
void HideSecretArguments(const Options& options, char** argv);

struct Command {
    const char* Name;
    const char* Summary;
    const char* Usage;  // the line after "quillon-cli NAME"
    std::vector<OptionSpec> Specs;
    int (*Run)(const Options& options);
    // How many arguments without "--" the command takes; more are a usage error.
    std::size_t Positionals = 0;
};

// Every subcommand, in the order the help lists them.
const std::vector<Command>& Commands();
std::string CommandHelp(const Command& command);

// The options that name the databases and the login, then more, then --quiet, --verbose
// and --help.
std::vector<OptionSpec> ConnectionSpecs(bool withConfig = true, const std::vector<OptionSpec>& more = {});
// The login options alone (--user, --password, --password-file).
std::vector<OptionSpec> LoginSpecs();
// --quiet, --verbose and --help, which end every command's options.
std::vector<OptionSpec> CommonSpecs();

// The environment variable's value, or fallback when it is unset or empty.
std::string EnvOr(const char* name, const char* fallback);

// Folder of the running program.
std::string ProgramFolder();
// The default configuration database: Db/replcfg.gdb beside the program, else (an installed
// program) ../share/quillon/replcfg.gdb from its folder.
std::string DefaultConfigPath();
std::string ConfigPath(const Options& options);

// A user name and password for one connection.
struct Login {
    std::string User;
    std::string Password;
};
// --user, else $ISC_USER, else SYSDBA; --password, else the first line of --password-file,
// else $ISC_PASSWORD, else masterkey.
Login WorkLogin(const Options& options);
// --config-user / --config-password, else the work login.
Login ConfigLogin(const Options& options, const Login& work);

// Whether a database name names a file on this machine (no "host:" in front of the path).
bool IsLocalDatabase(const std::string& name);

// The work and configuration connections with one transaction each, wired to a
// replicator whose progress goes to standard error.
class Session {
public:
    // Connects the work database (--db, required) and, when withConfig, the
    // configuration database (--config or the default), with the logins above.
    Session(const Options& options, bool withConfig);
    ~Session();
    TFIBDatabase WorkDB;
    TFIBTransaction WorkTran;
    TFIBDatabase ConfigDB;
    TFIBTransaction ConfigTran;
    TReplicator Replicator;
};

// Whether the work database holds the replication objects and, when it does, why an import
// into it would be refused (it was prepared by an earlier version); Problem is one plain
// sentence, empty when the database can take an import.
struct Preparation {
    bool Prepared = false;
    std::string Problem;
};
Preparation CheckPreparation(Session& session, const std::string& database);

// Connects db with the program's parameter lines and starts tr on it. A file that does not
// exist, or that another process holds open through the embedded engine, is said in plain
// words (CliFailure); other server errors pass unchanged.
void Connect(TFIBDatabase& db, TFIBTransaction& tr, const std::string& path, const Login& login);

}  // namespace cli
