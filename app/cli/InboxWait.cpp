#include "app/cli/InboxWait.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>

#include "app/cli/CliCommon.h"
#include "engine/ChecksumFile.h"

namespace cli {

namespace {

// Seconds since the file's content last changed (negative for a time ahead of the clock);
// nullopt when it is not there.
std::optional<double> SecondsSinceChange(const std::filesystem::path& file) {
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0) return std::nullopt;
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<double>(now.tv_sec - info.st_mtim.tv_sec) + (now.tv_nsec - info.st_mtim.tv_nsec) / 1e9;
}

// A copy writes the file as it goes, so its time is that of the last write. A time more
// than a moment ahead of the clock is another machine's (a copy that keeps the times),
// not a write going on.
bool ChangedLately(double age, int settleSeconds) { return age < settleSeconds && age > -2.0; }

std::string Ago(double age) { return std::to_string(static_cast<long long>(age < 0 ? 0 : age)) + " s ago"; }

}  // namespace

int InboxSettleSeconds() {
    const char* text = std::getenv("QUILLON_INBOX_SETTLE");
    if (!text || !*text) return 5;
    char* end = nullptr;
    errno = 0;
    const long seconds = std::strtol(text, &end, 10);
    if (*end != '\0' || errno != 0 || seconds < 0 || seconds > 86400)
        throw CliFailure("QUILLON_INBOX_SETTLE needs a number of seconds from 0 to 86400, not \"" +
                         std::string(text) + "\"");
    return static_cast<int>(seconds);
}

std::optional<InboxWait> WhyFileWaits(const std::filesystem::path& file, int settleSeconds) {
    if (const auto age = SecondsSinceChange(file); age && ChangedLately(*age, settleSeconds))
        return InboxWait{"it changed " + Ago(*age) + " and may still be being copied", false};
    const std::filesystem::path checksum = checksum::FileName(file.string());
    const auto checksumAge = SecondsSinceChange(checksum);
    if (!checksumAge)
        return InboxWait{"its checksum file " + checksum.filename().string() + " has not arrived", true};
    if (ChangedLately(*checksumAge, settleSeconds))
        return InboxWait{"its checksum file changed " + Ago(*checksumAge) + " and may still be being copied", false};
    return std::nullopt;
}

}  // namespace cli
