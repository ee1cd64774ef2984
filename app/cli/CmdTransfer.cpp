// export and import: moving changes through a log-transport file, or through the
// outbox and inbox folders of a scheduled transfer.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>

#include "app/cli/Commands.h"
#include "app/cli/InboxWait.h"
#include "app/cli/RunLock.h"
#include "app/cli/TransferFolder.h"
#include "engine/Conflicts.h"
#include "engine/ExportHistory.h"
#include "engine/Prepare.h"
#include "fib/CodePage1251.h"
#include "fib/FIBError.h"

namespace cli {

namespace {

namespace fs = std::filesystem;

}  // namespace

// Reports why the latest operation failed and gives the exit code.
int Finish(TReplicator& replicator) {
    const TJobOutcome& outcome = replicator.Outcome();
    if (!outcome.Succeeded) console::PrintError(fib::Win1251ToUtf8(outcome.Error.Text));
    return outcome.Succeeded ? kSuccess : kFailure;
}

namespace {

long long Count(Session& s, const std::string& sql) {
    TFIBQuery q(&s.WorkDB, &s.WorkTran);
    q.SetSQL(sql);
    q.ExecQuery();
    return q.Fields(0).AsInt64();
}

}  // namespace

int WaitSeconds(const Options& options) {
    const int wait = options.GetInt("wait", 0);
    if (wait < 0) throw UsageError("option --wait needs a number of seconds, 0 or more");
    return wait;
}

// Keeps a second run off the same database for as long as this one works on it.
RunLock LockDatabase(const Options& options, const std::string& what) {
    return RunLock(DatabaseLockPath(options.Get("db")), what + " " + options.Get("db"), WaitSeconds(options));
}

namespace {

// The item's latest export history row: after an export, the one it has just written.
exporthistory::TExportRow LatestHistory(Session& s, int item) {
    return exporthistory::Latest(s.ConfigDB, s.ConfigTran, item).value_or(exporthistory::TExportRow{});
}

}  // namespace

void RemoveQuietly(const fs::path& file) {
    std::error_code ec;
    fs::remove(file, ec);
    fs::remove(file.string() + ".sha256", ec);
}

void LockOutbox(std::optional<RunLock>& lock, const std::filesystem::path& outbox, int waitSeconds) {
    RequireWritableFolder(outbox, "outbox");
    lock.emplace(FolderLockPath(outbox), "an export into " + outbox.string(), waitSeconds);
}

bool ItemExists(Session& s, int item) {
    TFIBQuery q(&s.ConfigDB, &s.ConfigTran);
    q.SetSQL("select ID from DD_REPL_ITEMS where ID = :Id");
    q.ParamByName("Id").SetAsInteger(item);
    q.ExecQuery();
    return !q.Eof();
}

namespace {

// Exports into a hidden file of the outbox, then names it after the item and the range
// of ids the export read beyond its start point, so that the files of an item sort in the
// order they were made. Operations that committed late, below that range, travel in the
// file too (the export history names the lowest of them); a file of such operations alone
// has an empty range (LAST one less than FIRST) and the number of its history row as copy
// number, which keeps it apart from any file before or after it.
int ExportToOutbox(Session& s, const fs::path& outbox, int item, int start) {
    const fs::path partial = outbox / (".export-" + std::to_string(::getpid()) + ".part");
    const std::int64_t historyBefore = LatestHistory(s, item).Id;
    s.Replicator.FileName = partial.string();
    if (!s.Replicator.CreateLogTransport(nullptr, item, start - 1)) {
        RemoveQuietly(partial);
        return Finish(s.Replicator);
    }
    const exporthistory::TExportRow written = LatestHistory(s, item);
    std::error_code ec;
    if (written.Id == historyBefore || fs::file_size(partial, ec) == 0) {
        RemoveQuietly(partial);
        console::PrintStep("No operations to send for item " + std::to_string(item) + "; no file written");
        return kSuccess;
    }
    DropName name{item, static_cast<long long>(s.Replicator.Outcome().StartPoint) + 1, written.Last};
    if (name.Last < name.First) name.Copy = written.Id;
    const fs::path file = MoveInto(partial, outbox, DropFileName(name));
    console::PrintStep("Log-transport file: " + file.string());
    return kSuccess;
}

int RunExport(const Options& options) {
    if (!options.Has("item")) throw UsageError("option --item is required");
    if (options.Has("snapshot")) return RunSnapshotExport(options);
    if (options.Has("table")) throw UsageError("option --table goes with --snapshot");
    const int item = options.GetInt("item", 0);
    const int start = options.GetInt("start", 0);
    if (start < 0) throw UsageError("option --start needs 0 (continue) or an operation number of 1 or more");
    if (options.Has("file") && options.Has("outbox")) throw UsageError("give either --file or --outbox, not both");
    const int wait = WaitSeconds(options);
    const fs::path outbox = options.Get("outbox");
    std::optional<RunLock> folderLock;
    if (options.Has("outbox")) LockOutbox(folderLock, outbox, wait);
    const RunLock databaseLock = LockDatabase(options, "an export from");
    Session s(options, true);
    if (!ItemExists(s, item)) {
        console::PrintError("replication item " + std::to_string(item) + " does not exist");
        return kFailure;
    }
    // Changes that the capture misses cannot be exported: the operator hears it each time.
    for (const auto& problem : prepare::CaptureProblems(s.Replicator)) console::PrintWarning(problem);
    if (options.Has("outbox")) return ExportToOutbox(s, outbox, item, start);
    if (options.Has("file")) s.Replicator.FileName = options.Get("file");
    const bool ok = s.Replicator.CreateLogTransport(nullptr, item, start - 1);
    if (ok) console::PrintStep("Log-transport file: " + s.Replicator.FileName);
    return Finish(s.Replicator);
}

// Imports one file: its operations go straight into their tables. Says whether the file
// was taken (it passed its checks, so a failure after that leaves it for the next run, which
// brings the rest); applied: the whole file is imported. An outbox name tells the item, and
// so the sender, of a file that --item does not name.
bool ImportFile(Session& s, const std::string& file, bool& applied, int item) {
    s.Replicator.FileName = file;
    const auto name = ParseDropName(fs::path(file).filename().string());
    s.Replicator.ImportItemId = item != 0 ? item : name ? name->Item : 0;
    // The import checks the whole file (and its checksum) before it applies anything, so a
    // cut or damaged file is refused without leaving its first operations behind.
    applied = s.Replicator.ImportLogTransport(nullptr);
    if (s.Replicator.Outcome().WithoutChecksum)
        console::PrintWarningUtf8(s.Replicator.FileName + " has no checksum file (" + s.Replicator.FileName +
                         ".sha256) beside it: damage to its bytes cannot be detected; copy the checksum with the "
                         "file, or refuse such files with --require-checksum");
    return applied || s.Replicator.Outcome().Applying;
}

void WarnAboutFailedOperations(Session& s) {
    const long long failed = Count(s, "select count(*) from dd_tmp_log where not_complete = 1");
    if (failed > 0)
        console::PrintWarningUtf8(std::to_string(failed) +
                         " operation(s) could not be applied and stay in the temporary log; "
                         "their messages are in DD_TMP_LOG.ERR_MESSAGE (see: quillon-cli status)");
    const long long held = Count(s, "select count(*) from dd_tmp_log where not_complete = 2");
    if (held > 0)
        console::PrintWarningUtf8(std::to_string(held) +
                         " operation(s) are held by a conflict and wait for the operator (see: quillon-cli conflicts)");
}

// Writes why a file was refused beside it: failed/NAME.reason.
void WriteReason(const fs::path& file, const std::string& reason) {
    std::ofstream out(file.string() + ".reason");
    out << console::IsoTimestamp() << " " << reason << "\n";
}

// --item: the replication item the files were exported for (0: not named).
int ImportItem(const Options& options) {
    const int item = options.GetInt("item", 0);
    if (item < 0) throw UsageError("option --item needs the id of a replication item");
    return item;
}

// --on-conflict: the rule for this run's conflicts instead of the configured ones.
TConflictRule ConflictRule(const Options& options) {
    if (!options.Has("on-conflict")) return TConflictRule::Configured;
    const auto rule = conflicts::ParseRule(options.Get("on-conflict"));
    if (!rule || *rule == TConflictRule::Configured)
        throw UsageError("option --on-conflict takes sender, receiver or hold");
    return *rule;
}

// One run over an inbox: its files in the order of their operations, each imported (and
// moved to done/), refused for its own fault (moved to failed/ with its reason) or left
// for the next run with the files of its sequence after it.
class InboxRun {
public:
    InboxRun(Session& s, const fs::path& inbox, int item)
        : s_(s), inbox_(inbox), item_(item), settle_(InboxSettleSeconds()) {
        fs::create_directories(inbox / "done");
        fs::create_directories(inbox / "failed");
    }

    // Takes one file; false when the run stops there: the file was taken but not imported
    // whole (the database failed), so it stays for the next run, which brings the rest.
    bool Take(const fs::path& file) {
        if (Waits(file)) return true;
        console::PrintStep("Importing " + file.string());
        bool applied = false;
        if (!ImportFile(s_, file.string(), applied, item_)) {
            const std::string reason = fib::Win1251ToUtf8(s_.Replicator.LastError());
            const fs::path moved = MoveInto(file, inbox_ / "failed", file.filename().string());
            WriteReason(moved, reason);
            console::PrintError("refused " + file.filename().string() + ": " + reason + " (moved to " + moved.string() + ")");
            ++refused_;
            return true;
        }
        if (!applied) {
            cli::Finish(s_.Replicator);
            console::PrintStep("Imported " + std::to_string(imported_) + " file(s); " + file.filename().string() +
                      " and the rest stay in " + inbox_.string());
            return false;
        }
        MoveInto(file, inbox_ / "done", file.filename().string());
        ++imported_;
        return true;
    }

    int Close() {
        WarnAboutFailedOperations(s_);
        console::PrintStep("Imported " + std::to_string(imported_) + " file(s) from " + inbox_.string() +
                  (refused_ ? "; refused " + std::to_string(refused_) + " (see " + (inbox_ / "failed").string() + ")"
                            : "") +
                  (left_ ? "; " + std::to_string(left_) + " left for the next run" : ""));
        return refused_ ? kFailure : kSuccess;
    }

private:
    // Whether the file is left for the next run (it may still be being copied, or an
    // earlier file of its sequence waits: an item's files; files with other names are one).
    bool Waits(const fs::path& file) {
        const std::string name = file.filename().string();
        const auto dropName = ParseDropName(name);
        const std::int64_t sequence = dropName ? dropName->Item : -1;
        std::optional<InboxWait> waits;
        if (const auto before = waiting_.find(sequence); before != waiting_.end())
            waits = InboxWait{"it comes after " + before->second + ", which waits", false};
        else
            waits = WhyFileWaits(file, settle_);
        if (!waits) return false;
        waiting_.emplace(sequence, name);
        ++left_;
        const std::string line = name + " is left for the next run: " + waits->Reason;
        if (waits->Warning) console::PrintWarningUtf8(line);
        else console::PrintStep(line);
        return true;
    }

    Session& s_;
    fs::path inbox_;
    int item_, settle_;
    int imported_ = 0, refused_ = 0, left_ = 0;
    std::map<std::int64_t, std::string> waiting_;  // the file that waits in each sequence
};

int ImportInbox(const Options& options, const fs::path& inbox) {
    const int wait = WaitSeconds(options);
    RequireWritableFolder(inbox, "inbox");
    const RunLock folderLock(FolderLockPath(inbox), "an import from " + inbox.string(), wait);
    const RunLock databaseLock = LockDatabase(options, "an import into");
    const auto files = InboxFiles(inbox);
    if (files.empty()) {
        console::PrintStep("No files to import in " + inbox.string());
        return kSuccess;
    }
    const int item = ImportItem(options);
    Session s(options, true);
    s.Replicator.OnConflict = ConflictRule(options);
    s.Replicator.RequireChecksum = options.Has("require-checksum");
    // Files are refused for their own faults only, not for the database's: one that is not
    // prepared, or was prepared by an earlier version, takes no file and moves none.
    const Preparation preparation = CheckPreparation(s, options.Get("db"));
    if (!preparation.Problem.empty()) {
        std::string problem = preparation.Problem;
        if (problem.back() == '.') problem.pop_back();
        throw CliFailure(problem + "; no file imported");
    }
    InboxRun run(s, inbox, item);
    for (const auto& file : files)
        if (!run.Take(file)) return kFailure;
    return run.Close();
}

int RunImport(const Options& options) {
    if (options.Has("file") && options.Has("inbox")) throw UsageError("give either --file or --inbox, not both");
    if (options.Has("inbox")) return ImportInbox(options, options.Get("inbox"));
    const int item = ImportItem(options);
    const RunLock databaseLock = LockDatabase(options, "an import into");
    Session s(options, true);
    s.Replicator.OnConflict = ConflictRule(options);
    s.Replicator.RequireChecksum = options.Has("require-checksum");
    bool applied = false;
    if (!ImportFile(s, options.Get("file", s.Replicator.TransportFileName()), applied, item) || !applied)
        return Finish(s.Replicator);
    WarnAboutFailedOperations(s);
    return kSuccess;
}

const OptionSpec kWaitSpec{"wait", "SECONDS", "when another run works on the database or folder, wait this long "
                                              "for it (default 0: stop at once)"};

}  // namespace

Command ExportCommand() {
    return {"export",
            "write the changes of one replication item to a log-transport file",
            "--db PATH --item ID [OPTIONS]",
            ConnectionSpecs(true,
                      {{"item", "ID", "replication item to export (DD_REPL_ITEMS.ID)"},
                       {"start", "N", "0 (default): continue after the item's last export; N: begin with operation N"},
                       {"file", "PATH", "log-transport file (default: _repl_.swp in the temporary folder); a file "
                                        "there is replaced only when it is empty or a log-transport file"},
                       {"outbox", "DIR", "write a new file in DIR named after the item and its operations "
                                         "(itemID_FIRST-LAST.swp); never replaces a file"},
                       {"snapshot", "", "write every current row of the item's tables instead of its changes, to "
                                        "seed a receiver; the item's exports continue after it"},
                       {"table", "NAME", "with --snapshot: take this table of the item only (repeatable)"},
                       kWaitSpec}),
            &RunExport};
}

Command ImportCommand() {
    return {"import",
            "apply a log-transport file: each operation straight into its table, only those that fail or wait kept in the temporary log",
            "--db PATH [OPTIONS]",
            ConnectionSpecs(true,
                      {{"file", "PATH", "log-transport file (default: _repl_.swp in the temporary folder)"},
                       {"inbox", "DIR", "import every file in DIR in the order of their operations; move each "
                                        "to DIR/done/, a refused one to DIR/failed/ with FILE.reason. A file "
                                        "whose FILE.sha256 has not arrived, or that changed in the last "
                                        "$QUILLON_INBOX_SETTLE seconds (default 5), waits for the next run"},
                       {"require-checksum", "", "refuse a file that has no checksum file (FILE.sha256) beside it; "
                                                "without this option such a file is loaded unchecked, with a warning"},
                       {"item", "ID", "the replication item the file was exported for, which names its sender "
                                      "(default: the item in an outbox file's name, else the one item that "
                                      "sends to this database)"},
                       {"on-conflict", "RULE", "decide this run's conflicts by RULE: sender, receiver or hold "
                                               "(default: the rules set with conflict-rule)"},
                       kWaitSpec}),
            &RunImport};
}

}  // namespace cli
