// prepare / unprepare: add the replication objects and capture triggers to a work
// database, or remove them again.
#include "app/cli/Commands.h"
#include "engine/Prepare.h"
#include "fib/CodePage1251.h"

namespace cli {

namespace {

int RunPrepare(const Options& options) {
    if (!options.Has("object-id")) throw UsageError("option --object-id is required");
    const int objectId = options.GetInt("object-id", 0);
    const int masterId = options.GetInt("master-id", 1);
    Session session(options, true);
    // A failure is reported as "Prepare failed" and its error reaches main, which prints it.
    session.Replicator.PrepareDatabase(objectId, masterId);
    return kSuccess;
}

int RunUnprepare(const Options& options) {
    Session session(options, false);
    if (!options.Has("force")) {
        // The configuration tells which operations the items have not exported yet; without
        // one (none named and none beside the program) every operation of the change log counts.
        try {
            Connect(session.ConfigDB, session.ConfigTran, ConfigPath(options), ConfigLogin(options, WorkLogin(options)));
            session.Replicator.SetConfigDB(&session.ConfigDB);
            session.Replicator.SetCfgTran(&session.ConfigTran);
        } catch (const std::exception&) {
            if (options.Has("config")) throw;
        }
        const prepare::TUntravelled untravelled = prepare::CountUntravelled(session.Replicator);
        if (untravelled.Any()) {
            console::PrintError("the database holds operations that have not travelled (" + fib::Win1251ToUtf8(untravelled.Text()) +
                       "); unpreparing would throw them away. Export and import them first, or give --force; nothing "
                       "was changed");
            return kFailure;
        }
    }
    // The engine reports "Unprepare failed" and keeps the error to itself.
    session.Replicator.UnprepareDatabase();
    if (!session.Replicator.Outcome().Succeeded) {
        console::PrintError(fib::Win1251ToUtf8(session.Replicator.LastError()));
        return kFailure;
    }
    return kSuccess;
}

// Both commands take the same options, so that one option set serves a script for both;
// unprepare needs only the work database and the login and ignores the others.
std::vector<OptionSpec> PrepareSpecs(bool forUnprepare) {
    std::vector<OptionSpec> more = {
        {"object-id", "ID", "DD_OBJECTS.ID of this database in the configuration (required)"},
        {"master-id", "ID", "DD_REPL_DB given to the existing rows; 0: the object id (default 1)"}};
    if (forUnprepare) {
        for (auto& spec : more) spec.Help = "accepted for use with prepare's options; not used";
        more.push_back({"force", "", "unprepare even when operations have not been exported or applied yet"});
    }
    return ConnectionSpecs(true, more);
}

}  // namespace

Command PrepareCommand() {
    return {"prepare",
            "add the replication objects and capture triggers to a work database, or bring a prepared "
            "database's capture in line with the configuration",
            "--db PATH --object-id ID [OPTIONS]",
            PrepareSpecs(false),
            &RunPrepare};
}

Command UnprepareCommand() {
    return {"unprepare",
            "remove the replication objects and capture triggers from a work database",
            "--db PATH [--force] [OPTIONS]",
            PrepareSpecs(true),
            &RunUnprepare};
}

}  // namespace cli
