#pragma once
// A replicator bound to a work database and a configuration database, each through its
// connection's transaction, as the programs bind theirs.
#include "engine/Replicator.h"
#include "tests/support/TestDatabases.h"

namespace testdb {

inline void Bind(TReplicator& r, Connection& work, Connection& config) {
    r.SetWorkDB(work.db.get());
    r.SetTran(work.tr.get());
    r.SetConfigDB(config.db.get());
    r.SetCfgTran(config.tr.get());
}

}  // namespace testdb
