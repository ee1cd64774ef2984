/*
 * Decides whether an export may overwrite a file. An absent or empty file passes. A header that
 * looks like a Firebird database is refused. Any other file must pass the log-transport check over
 * its first MiB. The checksum file beside it must then be absent or empty, or hold a digest line.
 * Each refusal is raised as one EFIBError that names the file and the reason.
 */
#include "engine/ExportTarget.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "engine/ChecksumFile.h"
#include "engine/FileRangeStream.h"
#include "engine/LogTransport.h"
#include "engine/RegularFile.h"
#include "fib/FIBError.h"

namespace exporttarget {

namespace {

constexpr std::uint64_t kCheckedPrefixBytes = 1 << 20;

[[noreturn]] void Refuse(const std::string& file, const std::string& reason) {
    throw EFIBError("The export does not replace \"" + file + "\": " + reason +
                    ". Name another file, or move this one away first.");
}

std::uint16_t Word(const unsigned char* at) { return static_cast<std::uint16_t>(at[0] | (at[1] << 8)); }

// Why the export may not replace file, or an empty text when it may.
std::string WhyNotReplaceable(const std::string& file) {
    try {
        const regularfile::TReadOnlyFile existing(file);
        if (existing.Size() == 0) return {};
        // The buffer is zero-filled, and a read of fewer than 20 bytes makes
        // LooksLikeFirebirdDatabase answer false, so a short file goes on to the log-transport
        // check.
        char header[20] = {};
        const ssize_t got = ::pread(existing.Fd(), header, sizeof header, 0);
        if (got > 0 && LooksLikeFirebirdDatabase(header, static_cast<std::size_t>(got)))
            return "it is a Firebird database, not a log-transport file";
        // Any other file shows itself within its first bytes; a log-transport file is read
        // only as far as that, so that replacing a large one costs no more than a small one.
        filerange::TFileRangeStream in(existing.Fd(), existing.Size());
        try {
            logtransport::Check(in, nullptr, kCheckedPrefixBytes);
            return {};
        } catch (const EFIBError&) {
            return "it holds something other than a log-transport file";
        }
    } catch (const regularfile::TFileRefused& refused) {
        // Only a missing file is accepted here; any other refusal by the file opener is reported
        // with its own text.
        if (refused.Missing) return {};
        return refused.what();
    }
}

}  // namespace

bool LooksLikeFirebirdDatabase(const char* bytes, std::size_t size) {
    if (size < 20) return false;
    const auto* b = reinterpret_cast<const unsigned char*>(bytes);
    // Two little-endian 16-bit words at offsets 16 and 18 are read as page size and structure
    // version; the version's top bit is masked off before the range test.
    const std::uint16_t pageSize = Word(b + 16);
    const std::uint16_t ods = Word(b + 18) & 0x7FFF;
    // A power of two of at least 1024 passes: 8192 & 8191 is 0, while 3000 & 2999 is not. The
    // lower bound also rules out a page size of 0.
    const bool validPageSize = pageSize >= 1024 && (pageSize & (pageSize - 1)) == 0;
    return b[0] == 1 && validPageSize && ods >= 8 && ods <= 20;
}

void RequireReplaceableByExport(const std::string& file) {
    if (const std::string why = WhyNotReplaceable(file); !why.empty()) Refuse(file, why);
    const std::string checksum = checksum::FileName(file);
    try {
        const auto text = regularfile::ReadSmallFile(checksum);
        // A checksum file that is missing or empty passes; only one with text but no digest line
        // is refused.
        if (text && !text->empty() && !checksum::Digest(*text)) Refuse(checksum, "it holds no checksum line");
    } catch (const regularfile::TFileRefused& refused) {
        Refuse(checksum, refused.what());
    }
}

}  // namespace exporttarget
