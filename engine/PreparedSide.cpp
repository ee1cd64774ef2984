/*
 * Refuses a work database, reached through a bare connection and transaction, when the DD_ID_VALUE
 * generator is missing or RequireCurrent rejects it, and otherwise returns that generator's
 * current value.
 */
#include "engine/PreparedSide.h"

#include "engine/Replicator.h"
#include "engine/SchemaObjects.h"
#include "engine/SqlNumber.h"
#include "fib/FIBDatabase.h"
#include "fib/FIBError.h"

namespace preparedside {

// A probe replicator holding only this connection lets RequireCurrent run unchanged. Its message
// is prefixed with side and the database name, and gen_id with step 0 reads the value without
// advancing it.
long long Require(TFIBDatabase* db, TFIBTransaction* tr, const std::string& side) {
    if (sqlnumber::Select(db, tr, "select count(*) from rdb$generators where rdb$generator_name = \"DD_ID_VALUE\"") == 0)
        throw EFIBError("The " + side + " " + db->DatabaseName() + " is not prepared for replication");
    TReplicator probe;
    probe.SetWorkDB(db);
    probe.SetTran(tr);
    try {
        preparation::RequireCurrent(probe);
    } catch (const EFIBError& e) {
        throw EFIBError("The " + side + " " + db->DatabaseName() + ": " + e.what());
    }
    return sqlnumber::Select(db, tr, "select gen_id(DD_ID_VALUE, 0) from rdb$database");
}

}  // namespace preparedside
