#pragma once
// The subcommands of quillon-cli, one unit each.
#include <filesystem>
#include <optional>
#include <string>

#include "app/cli/CliCommon.h"
#include "app/cli/RunLock.h"

namespace cli {

Command CreateConfigCommand();
Command ExportCommand();
Command ImportCommand();
Command StatusCommand();
Command PrepareCommand();
Command UnprepareCommand();
Command ConflictsCommand();
Command ConflictRuleCommand();
Command CompareCommand();
Command ConfigCommand();

// Shared by export and import (CmdTransfer).
// Prints why the replicator's latest operation failed and gives the exit code.
int Finish(TReplicator& replicator);
// --wait, checked.
int WaitSeconds(const Options& options);
// Keeps a second run off the database of --db while this one works on it.
RunLock LockDatabase(const Options& options, const std::string& what);
// Removes a file and its checksum file, if they are there.
void RemoveQuietly(const std::filesystem::path& file);
bool ItemExists(Session& s, int item);
// Checks that the outbox can take files and keeps other exports out of it while lock lives.
void LockOutbox(std::optional<RunLock>& lock, const std::filesystem::path& outbox, int waitSeconds);

// export --snapshot: every current row of the item's tables (CmdSnapshot).
int RunSnapshotExport(const Options& options);
// Raises CliFailure, saying why, unless an export may replace path (the engine's check, which
// the desktop program makes too): an output must never replace a file of another kind.
void RequireReplaceableOutput(const std::string& path);

}  // namespace cli
