/*
 * Opens a file read-only only after stat shows it is regular, then checks again with fstat on the
 * opened descriptor. ReadSmallFile reads it whole, turns a missing file into nullopt and refuses
 * oversized files.
 */
#include "engine/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace regularfile {

namespace {

// Missing is true only for ENOENT, the one error that ReadSmallFile turns into nullopt.
[[noreturn]] void RefuseForErrno(int error) { throw TFileRefused(std::strerror(error), error == ENOENT); }

}  // namespace

// Symbolic links never show here, since stat and fstat follow them.
std::string NotRegularReason(mode_t mode) {
    const char* kind = S_ISDIR(mode)    ? "a folder"
                       : S_ISFIFO(mode) ? "a FIFO"
                       : S_ISCHR(mode) || S_ISBLK(mode) ? "a device"
                       : S_ISSOCK(mode) ? "a socket"
                                        : "no regular file";
    return std::string("it is ") + kind + ", not a regular file";
}

TReadOnlyFile::TReadOnlyFile(const std::string& path) {
    // Looked at before it is opened: opening some devices does something by itself.
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) RefuseForErrno(errno);
    if (!S_ISREG(info.st_mode)) throw TFileRefused(NotRegularReason(info.st_mode), false);
    // Without waiting, should a FIFO have taken the name in the meantime.
    FFd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    // The descriptor is closed on each refusal after a successful open, since the destructor of an
    // unconstructed object does not run.
    if (FFd < 0) RefuseForErrno(errno);
    if (::fstat(FFd, &info) != 0) {
        const int error = errno;
        ::close(FFd);
        RefuseForErrno(error);
    }
    // A file can be swapped between stat and open, so only the descriptor's own mode decides.
    if (!S_ISREG(info.st_mode)) {
        ::close(FFd);
        throw TFileRefused(NotRegularReason(info.st_mode), false);
    }
    ::fcntl(FFd, F_SETFL, 0);
    // The size is taken from fstat of the opened file. A negative size cannot occur for a regular
    // file.
    FSize = static_cast<std::uint64_t>(info.st_size);
}

TReadOnlyFile::~TReadOnlyFile() {
    if (FFd >= 0) ::close(FFd);
}

// Exceptions other than TFileRefused pass through unchanged.
std::optional<std::string> ReadSmallFile(const std::string& path, std::size_t limit) {
    try {
        const TReadOnlyFile file(path);
        if (file.Size() > limit)
            throw TFileRefused("it is larger than " + std::to_string(limit) + " bytes", false);
        // Read up to one byte past the limit: a file that grew since it was opened is refused too.
        std::string text(limit + 1, '\0');
        std::size_t used = 0;
        // pread reads at an explicit offset, so the descriptor's position is never used. EINTR
        // retries the call, and a zero read ends the loop at end of file.
        while (used < text.size()) {
            const ssize_t got = ::pread(file.Fd(), text.data() + used, text.size() - used, static_cast<off_t>(used));
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) RefuseForErrno(errno);
            if (got == 0) break;
            used += static_cast<std::size_t>(got);
        }
        // A file that grows past limit after the size check is caught here, through the one extra
        // byte.
        if (used > limit) throw TFileRefused("it is larger than " + std::to_string(limit) + " bytes", false);
        text.resize(used);
        return text;
    } catch (const TFileRefused& refused) {
        // The file is already closed by unwinding. Any refusal other than a missing file goes to
        // the caller.
        if (refused.Missing) return std::nullopt;
        throw;
    }
}

}  // namespace regularfile
