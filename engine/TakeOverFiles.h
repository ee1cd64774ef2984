#pragma once
// The operation ids of take-over files (snapshots and repairs), kept apart from the change
// log's: negative, each file's below those of the same sender's earlier ones, and recorded
// in the item's export history so that the next file continues below them.
#include <cstdint>

class TFIBDatabase;
class TFIBTransaction;

namespace takeover {

// The first of count operation ids for a take-over file of the item: negative, below every
// id an earlier one of the same sender took (kept as BEG_LOG_ID of its history row).
std::int32_t FirstId(TFIBDatabase* config, TFIBTransaction* tr, std::int32_t itemId, long long count);
// Records a take-over file in the export history (BEG_LOG_ID firstId, END_LOG_ID
// position) and commits with retaining.
void Record(TFIBDatabase* config, TFIBTransaction* tr, std::int32_t itemId, std::int32_t firstId,
            std::int32_t position);

}  // namespace takeover
