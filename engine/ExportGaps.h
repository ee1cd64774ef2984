#pragma once
// Change-log ids that an export passed without finding a committed row for them: ids of
// transactions still open when it ran (they commit later, below the item's last exported
// id) or of transactions that rolled back. An item remembers them in DD_REPL_GAPS of the
// configuration database, which the first export that has any to remember creates; each
// later export takes those that have committed since, and stops waiting for the rest once
// every transaction that could own them has ended.
#include <cstdint>
#include <vector>

#include "fib/FIBDatabase.h"
#include "fib/FIBQuery.h"
#include "fib/FIBTransaction.h"

namespace exportgaps {

// Ids First..Last, none of them committed when an export looked. Every transaction that
// can own one of them has a number below SeenBefore: it took its ids before that export
// began, and SeenBefore is the number of the transaction the export read the log in.
struct TGap {
    std::int32_t First = 0;
    std::int32_t Last = 0;
    std::int64_t SeenBefore = 0;
    bool operator==(const TGap& other) const {
        return First == other.First && Last == other.Last && SeenBefore == other.SeenBefore;
    }
};

// The gaps an item waits for, by First; none when the configuration database has no
// DD_REPL_GAPS yet (one made by an earlier version).
std::vector<TGap> Read(TFIBDatabase& config, TFIBTransaction& tr, std::int32_t item);

// Puts gaps in place of the item's gaps, in tr, without committing. DD_REPL_GAPS is
// created first (and committed on its own) when the database lacks it and gaps is not empty.
void Replace(TFIBDatabase& config, TFIBTransaction& tr, std::int32_t item, const std::vector<TGap>& gaps);

// The committed change-log rows in the gaps, counting ids up to upTo only (higher ones lie
// beyond the item's last export and are counted with those).
std::int64_t CountCommitted(TFIBDatabase& work, TFIBTransaction& tr, const std::vector<TGap>& gaps,
                            std::int32_t upTo);

// What the item has not exported yet: the committed change-log rows beyond lastExported
// (the end of its latest export) and those committed since in its gaps.
std::int64_t CountNotExported(TFIBDatabase& work, TFIBTransaction& workTr, TFIBDatabase& config,
                              TFIBTransaction& configTr, std::int32_t item, std::int32_t lastExported);

// The number of the oldest transaction of the work database that may still be active, read
// in a transaction of its own (a transaction's monitoring snapshot is not renewed by a
// commit retaining). Every transaction with a lower number has ended by the time it returns.
std::int64_t OldestActiveTransaction(TFIBDatabase& work);

// The number of tr itself.
std::int64_t CurrentTransaction(TFIBDatabase& db, TFIBTransaction& tr);

// One stretch of the change log an export reads: a part of a gap up to the item's position,
// or what lies beyond that position.
struct TRange {
    std::int32_t After = 0, UpTo = 0;  // ids After+1..UpTo
    std::int64_t SeenBefore = 0;       // of the gap, or of the reading transaction beyond the position
    bool BeyondStart = false;          // the stretch after the position, not a gap
};

// The stretches to read, in id order: the parts of gaps up to startPoint, then everything
// after startPoint up to upTo (gaps above startPoint are met there again).
std::vector<TRange> Ranges(const std::vector<TGap>& gaps, std::int32_t startPoint, std::int64_t seenBefore,
                           std::int32_t upTo);

class TMissingIds;

// Adds to waiting the gaps that the walk over range left: every id passed beyond the
// position; in an earlier gap, the ids up to its end that a transaction still active
// (from oldestActive on) may own.
void KeepWaiting(const TRange& range, TMissingIds& missing, std::int64_t oldestActive,
                 std::vector<TGap>& waiting);

// The gaps an item waits for after a consistent read, in tr, of the change log up to upTo,
// walking the ids only: as an export from startPoint that read all of them leaves them.
std::vector<TGap> WaitingAfter(TFIBDatabase& work, TFIBTransaction& tr, const std::vector<TGap>& gaps,
                               std::int32_t startPoint, std::int32_t upTo, std::int64_t oldestActive);

// Collects the ids missing from an ascending walk over one range of the change log.
class TMissingIds {
public:
    // Ids from first on are expected; the gaps found are stamped with seenBefore.
    TMissingIds(std::int64_t first, std::int64_t seenBefore) : FNext(first), FSeenBefore(seenBefore) {}
    // An id the walk met (ascending; an id met twice is counted once).
    void Seen(std::int64_t id);
    // The walk ended at last (inclusive): ids after the last one met up to it are missing too.
    void EndAt(std::int64_t last);
    const std::vector<TGap>& Gaps() const { return FGaps; }

private:
    void Add(std::int64_t first, std::int64_t last);
    std::int64_t FNext;
    std::int64_t FSeenBefore;
    std::vector<TGap> FGaps;
};

}  // namespace exportgaps
