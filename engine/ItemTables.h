#pragma once
// The tables a replication item sends, as the snapshot and the comparison read them:
// each with its configured columns and export condition, referenced tables first.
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

}  // namespace itemtables
