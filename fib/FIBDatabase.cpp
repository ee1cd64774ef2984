#include "fib/FIBDatabase.h"

#include "fib/FIBError.h"
#include "fib/FIBQuery.h"
#include "fib/FIBStatus.h"
#include "fib/ParameterBuffer.h"
#include "fib/FIBTransaction.h"

using fib::CheckStatus;

namespace fib {

TAttachment Attach(const std::string& name, const std::vector<std::string>& params) {
    if (name.empty()) throw EFIBError("Database name is empty");
    return TAttachment(name, DpbFromLines(params));
}

}  // namespace fib

TFIBDatabase::~TFIBDatabase() {
    try {
        Close();
    } catch (...) {
        // A failing detach at destruction has nobody to report to.
    }
    for (auto* q : std::vector<TFIBQuery*>(FQueries)) q->DatabaseGone();
    for (auto* tr : std::vector<TFIBTransaction*>(FTransactions)) tr->DatabaseGone();
}

void TFIBDatabase::SetDatabaseName(const std::string& name) {
    if (Connected()) throw EFIBError("Cannot change the database name of a connected database");
    FDatabaseName = name;
}

void TFIBDatabase::SetConnected(bool value) {
    if (value == Connected()) return;
    if (value) {
        Adopt(fib::Attach(FDatabaseName, FDBParams));
        return;
    }
    ISC_STATUS_ARRAY status;
    // Statements first, then transactions: nothing stays open on a detached handle.
    for (auto* q : std::vector<TFIBQuery*>(FQueries)) q->FreeHandle();
    for (auto* tr : std::vector<TFIBTransaction*>(FTransactions)) {
        if (tr->Active()) {
            try {
                tr->Rollback();
            } catch (const EFIBError&) {
                // The connection may be broken; detaching below releases the rest.
            }
        }
    }
    isc_detach_database(status, &FHandle);
    if (status[0] == 1 && status[1] != 0) {
        // A broken connection cannot be detached cleanly; drop the handle all the same.
        FHandle = 0;
        CheckStatus(status, "isc_detach_database");
    }
    FHandle = 0;
}

void TFIBDatabase::Adopt(fib::TAttachment attachment) {
    if (Connected()) throw EFIBError("The database is connected already");
    FHandle = attachment.Release();
}

void TFIBDatabase::Register(TFIBTransaction* tr) { FTransactions.push_back(tr); }
void TFIBDatabase::Unregister(TFIBTransaction* tr) {
    FTransactions.erase(std::remove(FTransactions.begin(), FTransactions.end(), tr), FTransactions.end());
}
void TFIBDatabase::Register(TFIBQuery* q) { FQueries.push_back(q); }
void TFIBDatabase::Unregister(TFIBQuery* q) {
    FQueries.erase(std::remove(FQueries.begin(), FQueries.end(), q), FQueries.end());
}
