#pragma once
// The tables a replication item sends, as the snapshot and the comparison read them:
// each with its configured columns and export condition, referenced tables first; and
// the operation ids of take-over files, kept apart from the change log's.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/CaptureTriggerText.h"

class TFIBDatabase;
class TFIBTransaction;

namespace itemtables {

struct TItemTable {
    std::string Name;
    std::vector<TCaptureField> Fields;  // each configured name once, by name; no identity columns
    std::string Condition;              // the item's export condition, empty when none
};

// The item's tables, by name.
std::vector<TItemTable> ReadItemTables(TFIBDatabase* config, TFIBTransaction* tr, std::int32_t itemId);
// The tables named in wanted (any letter case; all when empty), checked: an item without
// tables, a name the item does not send, or a name that needs quotes is an EFIBError.
std::vector<TItemTable> ChooseTables(std::vector<TItemTable> all, const std::vector<std::string>& wanted,
                                     std::int32_t itemId);
// Referenced tables before the tables that refer to them; a cycle is broken by name.
std::vector<TItemTable> ReferencedFirst(std::vector<TItemTable> tables);

// One number of a select on a work database (NULL reads as 0); the text goes unchanged.
long long WorkNumber(TFIBDatabase* db, TFIBTransaction* tr, const std::string& sql);

// Refuses (EFIBError) a work database that is not prepared, or was prepared by an earlier
// version; side names it in the message ("sender"). Gives its database object id.
long long RequirePrepared(TFIBDatabase* db, TFIBTransaction* tr, const std::string& side);

// One number of a select on the configuration database with :Id set (NULL reads as 0).
long long ConfigNumber(TFIBDatabase* config, TFIBTransaction* tr, const std::string& sql, std::int32_t id);

// The first of count operation ids for a take-over file of the item: negative, below every
// id an earlier one of the same sender took (kept as BEG_LOG_ID of its history row).
std::int32_t FirstTakeOverId(TFIBDatabase* config, TFIBTransaction* tr, std::int32_t itemId, long long count);
// The item's export position: END_LOG_ID of its latest history row, 0 without one.
std::int32_t ExportPosition(TFIBDatabase* config, TFIBTransaction* tr, std::int32_t itemId);
// Records a take-over file in the export history (BEG_LOG_ID firstId, END_LOG_ID
// position) and commits with retaining.
void RecordTakeOverFile(TFIBDatabase* config, TFIBTransaction* tr, std::int32_t itemId, std::int32_t firstId,
                        std::int32_t position);

}  // namespace itemtables
