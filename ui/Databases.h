#pragma once
// The connections of the main window that the secondary windows work on, and the way they
// run an engine operation under its busy state.
#include <functional>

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

// Runs an engine operation under the main window's busy state and progress bar.
using TOperationRunner = std::function<void(const std::function<void()>&)>;
