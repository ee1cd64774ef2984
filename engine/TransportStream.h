#pragma once
// Opens the log-transport file for an operation that was given no stream.
#include <fstream>
#include <iosfwd>
#include <memory>
#include <string>

#include "engine/Replicator.h"

// The checksum file written beside a log-transport file: its name, and its one line as
// `sha256sum -c` reads it (digest, two blanks, the file's name without its folder).
std::string ChecksumFileName(const std::string& transportFile);
std::string ChecksumLine(const std::string& hexDigest, const std::string& transportFile);

// The stream an export writes to: the one passed in, or the replicator's file. The
// file is written under a temporary name beside it and takes its place, with its
// checksum file, only in Finish; an export that fails leaves the previous file as it was.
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
    bool FFinished = false;
};

// The stream an import reads from: the one passed in, or the replicator's file. The
// file must be a regular file; when a checksum file stands beside it, the file's bytes
// must match it. Without one the file is read unchecked, or refused when the replicator
// requires a checksum.
class TTransportInput {
public:
    TTransportInput(TReplicator& replicator, std::istream* stream);
    std::istream& Stream() { return *FStream; }
    // A file was opened that had no checksum file beside it.
    bool WithoutChecksum() const { return FWithoutChecksum; }

private:
    std::unique_ptr<std::ifstream> FFile;
    std::istream* FStream;
    bool FWithoutChecksum = false;
};
