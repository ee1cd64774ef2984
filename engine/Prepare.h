#pragma once
// What the preparation shares with the front ends: how far a work database is prepared,
// whether its capture follows the configuration, and what an unprepare would throw away.
#include <cstdint>
#include <string>
#include <vector>

class TReplicator;

namespace prepare {

enum class TShape { Unprepared, Prepared, Partly };
// Prepared: the change log, the temporary log and the three shared generators exist.
// Unprepared: no replication object at all. Partly: anything in between.
TShape ReadShape(TReplicator& r);

// Why the capture of a prepared (or partly prepared) work database does not follow the
// configuration, one sentence each (WIN1251): a partly prepared database, configured tables,
// columns or lookups the database lacks, columns configured but not captured or captured but
// no longer configured, tables without row identities, triggers of an earlier version.
// Needs both databases; empty for an unprepared database or a matching one.
std::vector<std::string> CaptureProblems(TReplicator& r);

// What an unprepare would throw away: operations some item sending from this database has
// not exported, and operations waiting in the temporary log.
struct TUntravelled {
    struct TItem {
        std::int32_t Id = 0;
        std::int64_t NotExported = 0;
    };
    std::vector<TItem> Items;  // the items with operations not exported
    std::int64_t TemporaryLog = 0;
    bool Any() const { return !Items.empty() || TemporaryLog > 0; }
    // "item 1: 25 operation(s) not exported yet; 3 operation(s) in the temporary log" (WIN1251).
    std::string Text() const;
};
// Reads it; without a configuration database (or one without items) every change-log
// operation counts as not exported for item 0.
TUntravelled CountUntravelled(TReplicator& r);

}  // namespace prepare
