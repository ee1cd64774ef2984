/*
 * Opens log-transport files for export and import. An export writes to a newly created .part file
 * beside the target. Finish flushes and closes it, writes a checksum file for its bytes under its
 * own .part name, then renames the data file and then the checksum file into place. If Finish was
 * not reached, the destructor removes the partial files. An import opens the file once, checks its
 * bytes against a checksum file if one stands beside it, rewinds, and hands out that size-bounded
 * stream.
 */
#include "engine/TransportStream.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "engine/ExportTarget.h"
#include "engine/FileRangeStream.h"
#include "engine/RegularFile.h"
#include "engine/Sha256.h"
#include "fib/FIBError.h"

namespace fs = std::filesystem;

namespace {

// Reads the closed file through a range stream bounded by its size at opening, and hashes those
// bytes.
std::string DigestOfFile(const std::string& name) {
    const regularfile::TReadOnlyFile file(name);
    filerange::TFileRangeStream in(file.Fd(), file.Size());
    return sha256::Hex(in);
}

void MoveInto(const std::string& from, const std::string& to) {
    std::error_code error;
    fs::rename(from, to, error);
    if (error) throw EFIBError("Cannot rename \"" + from + "\" to \"" + to + "\": " + error.message());
}

// Creates a file that did not exist: stem + suffix, else stem.2 + suffix, stem.3 + suffix...
// Nothing that stands there already is truncated.
std::string CreateNewFile(const std::string& stem, const std::string& suffix) {
    // O_EXCL makes the open fail on an existing name instead of truncating it. If out.log.part
    // exists, out.log.2.part is tried, then out.log.3.part, up to 1000 attempts. Any error other
    // than EEXIST stops the search at once.
    for (int attempt = 1;; ++attempt) {
        const std::string name = stem + (attempt == 1 ? "" : "." + std::to_string(attempt)) + suffix;
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::close(fd);
            return name;
        }
        if (errno != EEXIST || attempt >= 1000)
            throw EFIBError("Cannot create file \"" + name + "\": " + std::strerror(errno));
    }
}

// Refuses the stream's bytes unless they match the digest of the file's checksum file.
// Returns false when there is no checksum file, having refused the file if one is required.
bool VerifyChecksum(const std::string& name, std::istream& in, bool required) {
    const std::string checksumName = checksum::FileName(name);
    std::optional<std::string> text;
    try {
        text = regularfile::ReadSmallFile(checksumName);
    } catch (const regularfile::TFileRefused& refused) {
        throw EFIBError("Cannot read the checksum file \"" + checksumName + "\": " + refused.what() +
                        "; nothing was loaded");
    }
    if (!text) {
        if (required)
            throw EFIBError("The log-transport file \"" + name + "\" has no checksum file \"" + checksumName +
                            "\" beside it, and a checksum is required; nothing was loaded");
        return false;
    }
    const auto expected = checksum::Digest(*text);
    if (!expected)
        throw EFIBError("The checksum file \"" + checksumName + "\" holds no SHA-256 digest; nothing was loaded");
    // Hashes from the stream's current position to its end, so the stream is left consumed.
    if (sha256::Hex(in) != *expected)
        throw EFIBError("The log-transport file \"" + name + "\" does not match its checksum in \"" + checksumName +
                        "\": it was damaged or changed after the export; nothing was loaded");
    return true;
}

}  // namespace

TTransportOutput::TTransportOutput(TReplicator& replicator, std::ostream* stream) : FStream(stream) {
    // A stream from the caller is used as given. No file, temporary name or checksum is created,
    // and Finish only flushes it.
    if (FStream) return;
    FName = replicator.TransportFileName();
    exporttarget::RequireReplaceableByExport(FName);
    FTempName = CreateNewFile(FName, ".part");
    FFile = std::make_unique<std::ofstream>(FTempName, std::ios::binary | std::ios::trunc);
    if (!*FFile) throw EFIBError("Cannot create file \"" + FTempName + "\"");
    FStream = FFile.get();
}

TTransportOutput::~TTransportOutput() {
    // Returns early for a stream from the caller, and once Finish has moved the data file into
    // place; from then on nothing is deleted.
    if (!FFile || FFinished) return;
    // The export failed: its partial files go, the previous file stays.
    FFile.reset();
    std::error_code ignored;
    fs::remove(FTempName, ignored);
    if (!FTempChecksum.empty()) fs::remove(FTempChecksum, ignored);
}

void TTransportOutput::Finish() {
    FStream->flush();
    // The state is tested after flushing, because buffered write errors only show up then.
    if (!*FStream) throw EFIBError("Write to the log-transport file failed (disk full?)");
    if (!FFile) return;
    FFile->close();
    if (!*FFile) throw EFIBError("Cannot close file \"" + FTempName + "\"");
    // The checksum is computed only after the data file closed successfully, so it covers every
    // byte written.
    FTempChecksum = CreateNewFile(checksum::FileName(FName), ".part");
    {
        std::ofstream sums(FTempChecksum, std::ios::binary | std::ios::trunc);
        // The checksum line names FName, the final name, not the .part file it was computed from.
        sums << checksum::Line(DigestOfFile(FTempName), FName);
        sums.close();
        if (!sums) throw EFIBError("Cannot write file \"" + FTempChecksum + "\"");
    }
    MoveInto(FTempName, FName);
    // Set between the two renames, because the data file already stands at its final name and the
    // destructor must leave it.
    FFinished = true;
    MoveInto(FTempChecksum, checksum::FileName(FName));
}

TTransportInput::TTransportInput(TReplicator& replicator, std::istream* stream) : FStream(stream) {
    if (FStream) return;
    const std::string name = replicator.TransportFileName();
    try {
        FFile = std::make_unique<regularfile::TReadOnlyFile>(name);
    } catch (const regularfile::TFileRefused& refused) {
        throw EFIBError("Cannot read the log-transport file \"" + name + "\": " + refused.what());
    }
    // Every pass reads the bytes the file held when it was opened, and no more.
    FFileStream = std::make_unique<filerange::TFileRangeStream>(FFile->Fd(), FFile->Size());
    // Verification reads the stream to its end, so its state is cleared and it is rewound to byte
    // 0 before the import reads it.
    FWithoutChecksum = !VerifyChecksum(name, *FFileStream, replicator.RequireChecksum);
    FFileStream->clear();
    FFileStream->seekg(0);
    FStream = FFileStream.get();
}

TTransportInput::~TTransportInput() = default;
