#include "engine/TransportStream.h"

#include <cctype>
#include <filesystem>
#include <system_error>

#include "engine/Sha256.h"
#include "fib/FIBError.h"

namespace fs = std::filesystem;

namespace {

std::string DigestOfFile(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    if (!in) throw EFIBError("Cannot open file \"" + name + "\"");
    const std::string digest = quillon::Sha256Hex(in);
    if (in.bad()) throw EFIBError("Cannot read file \"" + name + "\"");
    return digest;
}

void MoveInto(const std::string& from, const std::string& to) {
    std::error_code error;
    fs::rename(from, to, error);
    if (error) throw EFIBError("Cannot rename \"" + from + "\" to \"" + to + "\": " + error.message());
}

// Refuses the file unless its bytes match the digest of its checksum file. Returns false
// when there is no checksum file, having refused the file if one is required.
bool VerifyChecksum(const std::string& name, bool required) {
    const std::string checksumName = ChecksumFileName(name);
    std::error_code error;
    if (!fs::exists(checksumName, error)) {
        if (required)
            throw EFIBError("The log-transport file \"" + name + "\" has no checksum file \"" + checksumName +
                            "\" beside it, and a checksum is required; nothing was loaded");
        return false;
    }
    std::ifstream sums(checksumName, std::ios::binary);
    std::string line;
    std::getline(sums, line);
    std::string expected = line.substr(0, line.find(' '));
    for (char& c : expected) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (expected.size() != 64 || expected.find_first_not_of("0123456789abcdef") != std::string::npos)
        throw EFIBError("The checksum file \"" + checksumName + "\" holds no SHA-256 digest; nothing was loaded");
    if (DigestOfFile(name) != expected)
        throw EFIBError("The log-transport file \"" + name + "\" does not match its checksum in \"" + checksumName +
                        "\": it was damaged or changed after the export; nothing was loaded");
    return true;
}

}  // namespace

std::string ChecksumFileName(const std::string& transportFile) { return transportFile + ".sha256"; }

std::string ChecksumLine(const std::string& hexDigest, const std::string& transportFile) {
    return hexDigest + "  " + fs::path(transportFile).filename().string() + "\n";
}

TTransportOutput::TTransportOutput(TReplicator& replicator, std::ostream* stream) : FStream(stream) {
    if (FStream) return;
    FName = replicator.TransportFileName();
    FTempName = FName + ".part";
    FFile = std::make_unique<std::ofstream>(FTempName, std::ios::binary | std::ios::trunc);
    if (!*FFile) throw EFIBError("Cannot create file \"" + FTempName + "\"");
    FStream = FFile.get();
}

TTransportOutput::~TTransportOutput() {
    if (!FFile || FFinished) return;
    // The export failed: its partial file goes, the previous file stays.
    FFile.reset();
    std::error_code ignored;
    fs::remove(FTempName, ignored);
    fs::remove(ChecksumFileName(FTempName), ignored);
}

void TTransportOutput::Finish() {
    FStream->flush();
    if (!*FStream) throw EFIBError("Write to the log-transport file failed (disk full?)");
    if (!FFile) return;
    FFile->close();
    if (!*FFile) throw EFIBError("Cannot close file \"" + FTempName + "\"");
    const std::string tempChecksum = ChecksumFileName(FTempName);
    {
        std::ofstream sums(tempChecksum, std::ios::binary | std::ios::trunc);
        sums << ChecksumLine(DigestOfFile(FTempName), FName);
        sums.close();
        if (!sums) throw EFIBError("Cannot write file \"" + tempChecksum + "\"");
    }
    MoveInto(FTempName, FName);
    FFinished = true;
    MoveInto(tempChecksum, ChecksumFileName(FName));
}

TTransportInput::TTransportInput(TReplicator& replicator, std::istream* stream) : FStream(stream) {
    if (FStream) return;
    const std::string name = replicator.TransportFileName();
    std::error_code error;
    if (fs::exists(name, error) && !fs::is_regular_file(name, error))
        throw EFIBError("\"" + name + "\" is not a regular file");
    FFile = std::make_unique<std::ifstream>(name, std::ios::binary);
    if (!*FFile) throw EFIBError("Cannot open file \"" + name + "\"");
    FWithoutChecksum = !VerifyChecksum(name, replicator.RequireChecksum);
    FStream = FFile.get();
}
