// export --snapshot: every current row of a replication item's tables, as a log-transport
// file that seeds a receiver through the ordinary import.
#include <unistd.h>

#include <filesystem>
#include <optional>

#include "app/cli/Commands.h"
#include "app/cli/TransferFolder.h"
#include "engine/ExportTarget.h"
#include "engine/Snapshot.h"
#include "fib/CodePage1251.h"

namespace cli {

namespace fs = std::filesystem;

// The engine's EFIBError refusal becomes a CliFailure with the same message, so a file the export
// may not replace stops the command before any lock or connection.
void RequireReplaceableOutput(const std::string& path) {
    try {
        exporttarget::RequireReplaceableByExport(path);
    } catch (const EFIBError& refused) {
        throw CliFailure(refused.what());
    }
}

int RunSnapshotExport(const Options& options) {
    const int item = options.GetInt("item", 0);
    if (options.Has("start")) throw UsageError("option --start does not go with --snapshot");
    // Equal Has() results mean both options or neither were given, and either way it is a usage
    // error.
    if (options.Has("file") == options.Has("outbox")) throw UsageError("--snapshot needs either --file or --outbox");
    const std::vector<std::string> tables = options.GetAll("table");
    for (const auto& table : tables)
        if (table.empty()) throw UsageError("option --table needs a table name");
    const int wait = WaitSeconds(options);
    const fs::path outbox = options.Get("outbox");
    std::optional<RunLock> folderLock;
    // An outbox takes its folder lock first, and a single file is checked for replacement instead.
    if (options.Has("outbox")) LockOutbox(folderLock, outbox, wait);
    else RequireReplaceableOutput(options.Get("file"));
    const RunLock databaseLock = LockDatabase(options, "an export from");
    Session s(options, true);
    if (!ItemExists(s, item)) {
        console::PrintError("replication item " + std::to_string(item) + " does not exist");
        return kFailure;
    }
    // The partial file is hidden by its leading dot and made distinct per process by the pid; it
    // is built even with --file, where outbox is empty, but then it is not used.
    const fs::path partial = outbox / (".snapshot-" + std::to_string(::getpid()) + ".part");
    s.Replicator.FileName = options.Has("outbox") ? partial.string() : options.Get("file");
    std::vector<std::string> names;
    for (const auto& table : tables) names.push_back(fib::Utf8ToWin1251(table));
    snapshot::TSnapshotOutcome outcome;
    if (!snapshot::CreateSnapshot(s.Replicator, nullptr, item, names, outcome)) {
        // A failed snapshot leaves no partial file in the outbox, and Finish reports the
        // replicator's outcome.
        if (options.Has("outbox")) RemoveQuietly(partial);
        return Finish(s.Replicator);
    }
    // Named as the range up to the read's position, so that an inbox imports it before
    // the item's later files.
    const std::string file = options.Has("outbox")
                                 ? MoveInto(partial, outbox, DropFileName({item, 0, outcome.EndLogId})).string()
                                 : s.Replicator.FileName;
    console::PrintStep("Log-transport file: " + file);
    console::PrintStep(snapshot::SummaryText(item, outcome));
    // The warning appears only when some tables were skipped, which SkippedText marks by returning
    // a non-empty string.
    if (const std::string skipped = snapshot::SkippedText(outcome); !skipped.empty()) console::PrintWarningUtf8(skipped);
    return kSuccess;
}

}  // namespace cli
