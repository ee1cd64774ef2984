#pragma once
// Reading files that others put in place: only regular files are read, a FIFO or a device
// is refused without waiting on it, and a file read whole must be small.
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

namespace regularfile {

// Why a file was not read, as a phrase to follow "FILE: " ("it is a FIFO, not a regular
// file", "No such file or directory"). Missing: the file does not exist.
class TFileRefused : public std::runtime_error {
public:
    TFileRefused(const std::string& reason, bool missing) : std::runtime_error(reason), Missing(missing) {}
    bool Missing;
};

// "it is a FIFO, not a regular file": what a file of this mode is, when it is not regular.
std::string NotRegularReason(mode_t mode);

// A regular file open for reading, closed with the object; Size is its size when opened.
class TReadOnlyFile {
public:
    // Opens path; anything but a regular file is refused (TFileRefused) before it is read.
    explicit TReadOnlyFile(const std::string& path);
    ~TReadOnlyFile();
    TReadOnlyFile(const TReadOnlyFile&) = delete;
    TReadOnlyFile& operator=(const TReadOnlyFile&) = delete;
    int Fd() const { return FFd; }
    std::uint64_t Size() const { return FSize; }

private:
    int FFd = -1;
    std::uint64_t FSize = 0;
};

// A checksum file or a password file is never larger than this.
inline constexpr std::size_t kSmallFileLimit = 64 * 1024;

// The content of a small regular file; nullopt when it does not exist. A file larger than
// limit, or one that is not regular, is refused (TFileRefused) without reading it.
std::optional<std::string> ReadSmallFile(const std::string& path, std::size_t limit = kSmallFileLimit);

}  // namespace regularfile
