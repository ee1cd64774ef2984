#pragma once
// The connections of the main window that the secondary windows work on.
class TFIBDatabase;
class TFIBTransaction;

namespace quillon {

struct TDatabases {
    TFIBDatabase& Work;  // the work database and its transaction
    TFIBTransaction& WorkTr;
    TFIBDatabase& Config;  // the configuration database and its transaction
    TFIBTransaction& ConfigTr;
};

}  // namespace quillon
