/*
 * Runs the statements from missing one at a time in a private transaction, committing each; on a
 * server error it rolls back and asks missing again before deciding whether to rethrow.
 */
#include "engine/MetadataAddition.h"

#include "fib/FIBConnect.h"
#include "fib/FIBError.h"
#include "fib/FIBQuery.h"

namespace metadata {

void AddMissing(TFIBDatabase& db, const std::function<std::vector<std::string>(TFIBTransaction&)>& missing) {
    TFIBTransaction own(&db);
    own.TRParams() = fib::DefaultTransactionParams();
    try {
        own.StartTransaction();
        TFIBQuery q(&db, &own);
        for (const auto& statement : missing(own)) {
            q.SetSQL(statement);
            q.ExecQuery();
            own.CommitRetaining();
        }
        own.Commit();
    } catch (const EFIBInterBaseError&) {
        if (own.Active()) own.Rollback();
        TFIBTransaction check(&db);
        check.TRParams() = fib::DefaultTransactionParams();
        check.StartTransaction();
        // The original error travels on only if something is still missing.
        if (!missing(check).empty()) throw;
    }
}

}  // namespace metadata
