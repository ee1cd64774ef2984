#pragma once
// A lock file that keeps two runs of quillon-cli from working on the same database or
// folder at once. The lock is the kernel's (flock), so it ends with the process that
// holds it, however that process ends.
#include <string>

namespace cli {

class RunLock {
public:
    // Locks path (created when missing). When another process holds it, waits up to
    // waitSeconds for it and then raises CliFailure saying that a run of what is
    // going on (for example "an import into /x") is in progress.
    RunLock(const std::string& path, const std::string& what, int waitSeconds);
    ~RunLock();
    RunLock(const RunLock&) = delete;
    RunLock& operator=(const RunLock&) = delete;

private:
    int FHandle = -1;
};

// The lock file of a folder: DIR/.quillon.lock.
std::string FolderLockPath(const std::string& folder);
// The lock file of a database, in the temporary folder, named after the database.
std::string DatabaseLockPath(const std::string& database);

}  // namespace cli
