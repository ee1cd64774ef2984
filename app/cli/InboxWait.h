#pragma once
// Which files of an inbox an import takes now: a file still being copied into the inbox,
// or one whose checksum file has not arrived, waits for the next run instead of being
// refused.
#include <filesystem>
#include <optional>
#include <string>

namespace cli {

// How many seconds a file and its checksum file must have stood unchanged before an import
// takes them: $QUILLON_INBOX_SETTLE, else 5. A value that is not a whole number of 0 or
// more is an error (CliFailure).
int InboxSettleSeconds();

// Why a file waits.
struct InboxWait {
    std::string Reason;    // "its checksum file NAME.sha256 has not arrived"
    bool Warning = false;  // the operator may have to act (a checksum file that was not copied)
};

// Why file is left for the next run, or nullopt when it can be imported now.
std::optional<InboxWait> WhyFileWaits(const std::filesystem::path& file, int settleSeconds);

}  // namespace cli
