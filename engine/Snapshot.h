#pragma once
// A snapshot of a replication item: every current row of the item's tables, read at the
// sender in one consistent read and written into a log-transport file as take-over
// operations ('S'). The ordinary import takes the file: a row the receiver holds with
// the same identity, or with the same key when the key travels, takes the sender's
// identity and values; any other row is inserted. Rows only the receiver holds are left.
//
// Take-over operations have negative ids, so that the apply replays them before any
// change-log operation, and each snapshot takes ids below those of the sender's earlier
// snapshots (their lowest is kept as BEG_LOG_ID of the snapshot's export history row),
// so that a receiver that loaded one snapshot skips it when loaded again, yet takes a
// later one. The history row's END_LOG_ID is the last change-log id the consistent read
// saw: the item's next export continues after it, and the ids up to it that the read did
// not see (changes of transactions still open) replace the item's gaps, so that they travel
// once committed. A snapshot of some of the item's tables only keeps the item's position and
// gaps where they were.
#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

class TReplicator;

namespace snapshot {

struct TSnapshotOutcome {
    std::int64_t Rows = 0;         // take-over operations written
    std::int64_t Skipped = 0;      // rows without a row identity, left out
    std::int32_t FirstId = 0;      // the lowest operation id the snapshot took
    std::int32_t EndLogId = 0;     // the item's export position after the snapshot
    bool PositionMoved = false;    // false for a snapshot of some of the tables
};

// Writes the snapshot of item itemId to stream, or to r's file when stream is null.
// tables: the item's tables to take (names in any case); empty takes all of them. The
// work side is the sender (prepared), the configuration side names the item.
// Reports "Create snapshot: row N of M", then "Create snapshot successful", and leaves its
// outcome record in r (examined, written and skipped rows); on an error reports "Create
// snapshot failed", records the error, writes no file and no history, and returns false.
bool CreateSnapshot(TReplicator& r, std::ostream* stream, std::int32_t itemId, const std::vector<std::string>& tables,
                    TSnapshotOutcome& outcome);

// What a snapshot wrote, as the front ends say it: "Snapshot of item N: R row(s); ..." and
// where the item's exports continue.
std::string SummaryText(std::int32_t itemId, const TSnapshotOutcome& outcome);
// The warning for the rows left out, "" when none were.
std::string SkippedText(const TSnapshotOutcome& outcome);

}  // namespace snapshot
