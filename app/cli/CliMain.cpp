// quillon-cli: the headless command line of Quillon.
#include <iostream>

#include "QuillonVersion.h"
#include "app/cli/CliCommon.h"
#include "app/cli/Commands.h"
#include "fib/CodePage1251.h"
#include "fib/FIBError.h"

namespace cli {

// The list is built on the first call and then kept for the life of the program. FindCommand and
// the overview both walk it, so its order is the order of the command list in the help.
const std::vector<Command>& Commands() {
    static const std::vector<Command> commands = {
        CreateConfigCommand(),
        ExportCommand(),
        ImportCommand(),
        StatusCommand(),
        PrepareCommand(),
        UnprepareCommand(),
        CompareCommand(),
        ConflictsCommand(),
        ConflictRuleCommand(),
        ConfigCommand(),
    };
    return commands;
}

}  // namespace cli

namespace {

void PrintOverview(std::ostream& out) {
    out << "Usage: quillon-cli COMMAND [OPTIONS]\n"
           "Replicates data between Firebird databases from the command line.\n\nCommands:\n";
    for (const auto& c : cli::Commands()) {
        std::string name = std::string("  ") + c.Name;
        // Pads each command name to 18 columns so the summaries line up.
        name.resize(18, ' ');
        out << name << c.Summary << "\n";
    }
    out << "\nRun \"quillon-cli help COMMAND\" or \"quillon-cli COMMAND --help\" for the options of a command;\n"
           "\"quillon-cli --version\" for the version.\n\n"
           "A database name without a host ([host:]path) opens the file through the embedded engine,\n"
           "which does not check passwords and lets one program at a time open a file; a name with\n"
           "a host, such as localhost:/data/work.fdb, goes to a Firebird server.\n"
           "Exit status: 0 success, 1 the operation failed (or status found a problem), 2 a usage error.\n";
}

const cli::Command* FindCommand(const std::string& name) {
    for (const auto& c : cli::Commands())
        if (name == c.Name) return &c;
    return nullptr;
}

// Prints the message followed by a hint. With an empty helpCommand the hint is "Try 'quillon-cli
// --help'"; with a command such as compare it is "Try 'quillon-cli compare --help'".
int UsageError(const std::string& message, const std::string& helpCommand) {
    console::PrintError(message);
    console::PrintNote("Try 'quillon-cli " + (helpCommand.empty() ? std::string() : helpCommand + " ") + "--help'");
    return cli::kUsage;
}

// args are the program's arguments; commandArgv, the same from the one after the command on.
int Run(std::vector<std::string> args, char** commandArgv) {
    if (args.empty()) return UsageError("no command given", "");
    // The help and version words are recognised only as the first argument. After a command word,
    // "--help" is parsed as that command's own option.
    if (args[0] == "--help" || args[0] == "-h" || (args[0] == "help" && args.size() == 1)) {
        PrintOverview(std::cout);
        return cli::kSuccess;
    }
    if (args[0] == "--version") {
        std::cout << "quillon-cli " << quillon::kVersion << "\n";
        return cli::kSuccess;
    }
    if (args[0] == "help") {
        // The case of "help" alone was returned above, so args has at least two entries here and
        // args[1] exists.
        const cli::Command* command = FindCommand(args[1]);
        if (!command || args.size() > 2) return UsageError("help takes the name of one command", "");
        std::cout << cli::CommandHelp(*command);
        return cli::kSuccess;
    }
    const cli::Command* command = FindCommand(args[0]);
    if (!command) return UsageError("unknown command \"" + args[0] + "\"", "");
    // After the command word is removed, args[i] and commandArgv[i] name the same argument, which
    // is what HideSecretArguments relies on.
    args.erase(args.begin());
    try {
        const cli::Options options(args, command->Specs);
        // Blanks the password values in argv right after parsing and before any connection, so
        // they do not stay visible in the process list while the command runs.
        cli::HideSecretArguments(options, commandArgv);
        if (options.Has("help")) {
            std::cout << cli::CommandHelp(*command);
            return cli::kSuccess;
        }
        if (options.Has("quiet") && options.Has("verbose"))
            throw cli::UsageError("give either --quiet or --verbose, not both");
        if (options.Has("quiet")) console::SetVerbosity(console::Verbosity::Quiet);
        if (options.Has("verbose")) console::SetVerbosity(console::Verbosity::Verbose);
        // For example, if a command accepts 5 positionals and 6 are given, Positional()[5] is the
        // first word too many and is named in the message.
        if (options.Positional().size() > command->Positionals)
            throw cli::UsageError("unexpected argument \"" + options.Positional()[command->Positionals] + "\"");
        return command->Run(options);
    } catch (const cli::UsageError& e) {
        // Command-line errors end with exit status 2, and the hint names this command's help.
        return UsageError(e.what(), command->Name);
    } catch (const cli::CliFailure& e) {
        console::PrintError(e.what());
        return cli::kFailure;
    } catch (const EFIBInterBaseError& e) {
        // Engine and server error texts are WIN1251, so they are converted to UTF-8 before
        // printing, and the SQL code is added at the end. These handlers are tried in order, so
        // this one comes before the general std::exception handler.
        console::PrintError(fib::Win1251ToUtf8(e.what()) + " (SQL code " + std::to_string(e.SQLCode) + ")");
        return cli::kFailure;
    } catch (const std::exception& e) {
        console::PrintError(fib::Win1251ToUtf8(e.what()));
        return cli::kFailure;
    }
}

}  // namespace

int main(int argc, char** argv) {
    // argv + 2 starts just after the command word. With no arguments at all, nullptr is passed,
    // but Run returns before it is ever used. Progress output is flushed whatever the result.
    const int code = Run(std::vector<std::string>(argv + 1, argv + argc), argc > 1 ? argv + 2 : nullptr);
    console::FlushProgress();
    return code;
}
