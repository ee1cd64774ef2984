#pragma once
// The main window's four configuration datasets: the databases (DD_OBJECTS), the
// replication items (DD_REPL_ITEMS), the data flows of the current item
// (DD_SUBSCRIPTIONS) and all data flows (DD_PUBLICATIONS).
#include "dbaccess/EnhIBDataSet.h"

class TFIBDatabase;
class TFIBTransaction;

namespace quillon {

struct TMainDataSets {
    TEnhIBDataSet& qrObjects;
    TEnhIBDataSet& qrItems;
    TEnhIBDataSet& qrSubscript;
    TEnhIBDataSet& qrPublic;
};

// Statements, fields, lookups, key generators and automatic commits of the four, on the
// configuration database. The events (the master-detail link) are the window's.
void DefineMainDataSets(const TMainDataSets& sets, TFIBDatabase& db, TFIBTransaction& tr);

// The select parameter of qrSubscript that names the current item.
inline const char* const kItemKodParam = "ItemKod";

}  // namespace quillon
