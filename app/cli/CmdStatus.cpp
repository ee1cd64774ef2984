// status: is replication healthy at this database, and how far behind is it? Reads
// the change log, the temporary log and the export history; changes nothing.
#include <cstdio>
#include <iostream>
#include <optional>

#include "app/cli/Commands.h"
#include "engine/StatusReport.h"
#include "fib/CodePage1251.h"
#include "fib/FIBError.h"

namespace cli {

namespace {

int RunStatus(const Options& options) {
    if (!options.Has("db")) throw UsageError("option --db is required");
    const std::string format = options.Get("format", "text");
    if (format != "text" && format != "json") throw UsageError("option --format takes text or json");
    options.GetInt("item", 0);  // a malformed number is a usage error before anything opens

    statusreport::StatusReport report;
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
        report.Problems.push_back("database " + report.Database + " cannot be opened: " + fib::Win1251ToUtf8(e.what()));
    } catch (const CliFailure& e) {
        report.Problems.push_back(e.what());
    } catch (const std::exception& e) {
        report.Problems.push_back(fib::Win1251ToUtf8(e.what()));
    }
    if (s) {
        statusreport::ReadWorkSide(s->Replicator, report);
        bool configOpen = false;
        try {
            Connect(s->ConfigDB, s->ConfigTran, report.ConfigDatabase, ConfigLogin(options, login));
            configOpen = true;
        } catch (const EFIBInterBaseError& e) {
            report.Problems.push_back("configuration database " + report.ConfigDatabase +
                                      " cannot be opened: " + fib::Win1251ToUtf8(e.what()));
        } catch (const CliFailure& e) {
            const std::string text = e.what();  // "database X does not exist" or another program has it
            report.Problems.push_back(text.rfind("database ", 0) == 0 ? "configuration " + text : text);
        }
        if (configOpen) {
            s->Replicator.SetConfigDB(&s->ConfigDB);
            s->Replicator.SetCfgTran(&s->ConfigTran);
            statusreport::ReadConfigSide(s->Replicator, report,
                           report.OneItem ? std::optional<long long>(options.GetInt("item", 0)) : std::nullopt);
        }
    }

    const bool verbose = console::CurrentVerbosity() == console::Verbosity::Verbose;
    if (format == "json") std::cout << statusreport::StatusJson(report, verbose);
    else if (console::CurrentVerbosity() != console::Verbosity::Quiet || !report.Healthy()) std::cout << statusreport::StatusText(report, verbose);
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
