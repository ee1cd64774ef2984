/*
 * Takes an exclusive kernel lock on a lock file and keeps it until the object is destroyed, and
 * works out the lock file paths for folders and databases. The constructor retries a non-blocking
 * flock every 200 ms until a steady-clock deadline, and closes the descriptor before throwing so a
 * failed attempt keeps nothing open. Database lock names hash one spelling of the database, so two
 * runs naming the same local database differently still meet on one file in the temporary folder.
 */
#include "app/cli/RunLock.h"

#include "app/cli/CliCommon.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <thread>

namespace cli {

RunLock::RunLock(const std::string& path, const std::string& what, int waitSeconds) {
    // O_CLOEXEC closes the descriptor in any program this process execs, so such a program cannot
    // keep the lock alive after this run ends.
    FHandle = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (FHandle < 0) throw CliFailure("cannot create lock file " + path + ": " + std::strerror(errno));
    // Another user's scheduled run must be able to take the same lock.
    ::fchmod(FHandle, 0666);
    // steady_clock is not moved by changes to the wall clock. With waitSeconds 0 a held lock fails
    // on the first try, because the deadline has already passed when it is first checked.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(waitSeconds);
    while (::flock(FHandle, LOCK_EX | LOCK_NB) != 0) {
        // EINTR is treated like a busy lock and retried within the same deadline; any other error
        // fails at once.
        if (errno != EWOULDBLOCK && errno != EINTR) {
            // The message is taken before close(), which may change errno.
            const std::string reason = std::strerror(errno);
            ::close(FHandle);
            throw CliFailure("cannot lock " + path + ": " + reason);
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            ::close(FHandle);
            throw CliFailure("another quillon-cli is running " + what + " (lock file " + path +
                                     "); try again later, or give --wait SECONDS");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
}

RunLock::~RunLock() {
    if (FHandle >= 0) ::close(FHandle);  // closing releases the lock
}

std::string FolderLockPath(const std::string& folder) {
    return (std::filesystem::path(folder) / ".quillon.lock").string();
}

std::string DatabaseLockPath(const std::string& database) {
    // One name for one database however it is spelled on the command line.
    std::string key = database;
    std::error_code ec;
    // weakly_canonical resolves "." and ".." and symlinks in the part of the path that exists.
    // When it fails, the name is hashed as given.
    if (IsLocalDatabase(key)) {
        const auto canonical = std::filesystem::weakly_canonical(database, ec);
        if (!ec) key = canonical.string();
    }
    std::uint64_t hash = 14695981039346656037ull;  // FNV-1a: stable across builds and programs
    for (unsigned char c : key) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    char name[40];
    // The hash is printed as 16 zero-padded hex digits, so the name is always 29 characters and
    // fits the buffer.
    std::snprintf(name, sizeof name, "quillon-%016llx.lock", static_cast<unsigned long long>(hash));
    return (std::filesystem::temp_directory_path() / name).string();
}

}  // namespace cli
