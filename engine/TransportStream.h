#pragma once
// Opens the log-transport file for an operation that was given no stream.
#include <fstream>
#include <iosfwd>
#include <memory>
#include <string>

#include "engine/ChecksumFile.h"
#include "engine/Replicator.h"

namespace regularfile {
class TReadOnlyFile;
}  // namespace regularfile
namespace filerange {
class TFileRangeStream;
}  // namespace filerange

// The stream an export writes to: the one passed in, or the replicator's file. An existing
// file is replaced only when it is empty or a log-transport file. The file is written under
// a temporary name beside it and takes its place, with its checksum file, only in Finish;
// an export that fails leaves the previous file as it was.
class TTransportOutput {
public:
    TTransportOutput(TReplicator& replicator, std::ostream* stream);
    ~TTransportOutput();
    TTransportOutput(const TTransportOutput&) = delete;
    TTransportOutput& operator=(const TTransportOutput&) = delete;
    std::ostream& Stream() { return *FStream; }
    // Flushes; for a file, closes it, writes its checksum and moves both into place.
    // A failed step is an error.
    void Finish();

private:
    std::unique_ptr<std::ofstream> FFile;
    std::ostream* FStream;
    std::string FName;
    std::string FTempName;
    std::string FTempChecksum;
    bool FFinished = false;
};

// The stream an import reads from: the one passed in, or the replicator's file. The file
// must be a regular file; it is opened once, and the stream ends at the size it had then,
// however it grows afterwards. When a checksum file stands beside it, those bytes must
// match it; without one the file is read unchecked, or refused when the replicator
// requires a checksum.
class TTransportInput {
public:
    TTransportInput(TReplicator& replicator, std::istream* stream);
    ~TTransportInput();
    std::istream& Stream() { return *FStream; }
    // A file was opened that had no checksum file beside it.
    bool WithoutChecksum() const { return FWithoutChecksum; }

private:
    std::unique_ptr<regularfile::TReadOnlyFile> FFile;
    std::unique_ptr<filerange::TFileRangeStream> FFileStream;
    std::istream* FStream;
    bool FWithoutChecksum = false;
};
