#pragma once
// The export history of a replication item (DD_REPL_HISTORY in the configuration database):
// its latest row is where the item's next export continues. Export, snapshot, compare,
// status and the command line's outbox all read it here, in one order.
#include <cstdint>
#include <optional>
#include <string>

class TFIBDatabase;
class TFIBTransaction;

namespace exporthistory {

struct TExportRow {
    std::int64_t Id = 0;
    std::int64_t First = 0;  // BEG_LOG_ID
    std::int64_t Last = 0;   // END_LOG_ID: the next export continues after it
    std::string Date;        // REPL_DATE as "YYYY-MM-DDTHH:MM:SS"; empty when it has none
};

// The item's latest export: the row with the latest REPL_DATE, of two in one moment the one
// written last; nothing when the item has not been exported yet.
std::optional<TExportRow> Latest(TFIBDatabase& config, TFIBTransaction& tr, std::int32_t itemId);
// Where the item's next export continues: END_LOG_ID of its latest row, 0 without one.
std::int32_t Position(TFIBDatabase& config, TFIBTransaction& tr, std::int32_t itemId);

}  // namespace exporthistory
