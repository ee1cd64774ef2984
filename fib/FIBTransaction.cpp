/*
 * Starts and ends server transactions on one database. The transaction registers itself with its
 * database. Queries are recorded through Register and Unregister, so that ending the transaction
 * can mark their cursors closed and destruction can tell them it is gone. The parameter lines
 * become a transaction parameter buffer only when StartTransaction runs, so they can be edited
 * until then.
 */
#include "fib/FIBTransaction.h"

#include <algorithm>

#include "fib/FIBDatabase.h"
#include "fib/FIBError.h"
#include "fib/FIBQuery.h"
#include "fib/FIBStatus.h"

using fib::CheckStatus;

namespace {

std::string BuildTPB(const std::vector<std::string>& lines) {
    static const struct {
        const char* name;
        char code;
    } kNames[] = {
        {"consistency", isc_tpb_consistency}, {"concurrency", isc_tpb_concurrency},
        {"shared", isc_tpb_shared},           {"protected", isc_tpb_protected},
        {"exclusive", isc_tpb_exclusive},     {"wait", isc_tpb_wait},
        {"nowait", isc_tpb_nowait},           {"read", isc_tpb_read},
        {"write", isc_tpb_write},             {"read_committed", isc_tpb_read_committed},
        {"rec_version", isc_tpb_rec_version}, {"no_rec_version", isc_tpb_no_rec_version},
        {"no_auto_undo", isc_tpb_no_auto_undo},
    };
    // The buffer is the version byte followed by one code byte per line, in line order; duplicates
    // are kept. {"Read_Committed", "isc_tpb_NOWAIT"} lowers and strips to read_committed and
    // nowait, giving three bytes. An empty list gives the version byte alone.
    std::string tpb(1, static_cast<char>(isc_tpb_version3));
    for (auto line : lines) {
        std::transform(line.begin(), line.end(), line.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (line.rfind("isc_tpb_", 0) == 0) line = line.substr(8);
        const auto it = std::find_if(std::begin(kNames), std::end(kNames),
                                     [&](const auto& n) { return line == n.name; });
        if (it == std::end(kNames)) throw EFIBError("Unknown transaction parameter \"" + line + "\"");
        tpb += it->code;
    }
    return tpb;
}

}  // namespace

TFIBTransaction::TFIBTransaction(TFIBDatabase* db) { SetDefaultDatabase(db); }

TFIBTransaction::~TFIBTransaction() {
    if (Active()) {
        try {
            Rollback();
        } catch (...) {
            // Nothing to report to at destruction; the server ends it with the attachment.
        }
    }
    // Iterates a copy, so the loop stays valid if a query's TransactionGone changes FQueries.
    for (auto* q : std::vector<TFIBQuery*>(FQueries)) q->TransactionGone();
    if (FDatabase) FDatabase->Unregister(this);
}

void TFIBTransaction::SetDefaultDatabase(TFIBDatabase* db) {
    // The same database returns early, so the transaction is not registered with it twice.
    if (db == FDatabase) return;
    if (Active()) throw EFIBError("Cannot change the database of an active transaction");
    if (FDatabase) FDatabase->Unregister(this);
    FDatabase = db;
    if (FDatabase) FDatabase->Register(this);
}

void TFIBTransaction::DatabaseGone() {
    // Only forgets the handle, with no server call, so Active turns false.
    FHandle = 0;
    FDatabase = nullptr;
}

void TFIBTransaction::StartTransaction() {
    if (Active()) throw EFIBError("Transaction is active");
    if (!FDatabase || !FDatabase->Connected()) throw EFIBError("Database not connected");
    const std::string tpb = BuildTPB(FTRParams);
    ISC_STATUS_ARRAY status;
    // Passes one database. The library fills FHandle; on failure CheckStatus throws.
    isc_start_transaction(status, &FHandle, 1, FDatabase->Handle(), static_cast<unsigned short>(tpb.size()),
                          tpb.data());
    CheckStatus(status, "isc_start_transaction");
}

void TFIBTransaction::Commit() {
    if (!Active()) throw EFIBError("Transaction is not active");
    ISC_STATUS_ARRAY status;
    isc_commit_transaction(status, &FHandle);
    CheckStatus(status, "isc_commit_transaction");
    // Reached only after a successful commit, which clears the handle; a failed commit throws
    // first and leaves the queries' flags as they were.
    CursorsClosedByServer();
}

void TFIBTransaction::CommitRetaining() {
    if (!Active()) throw EFIBError("Transaction is not active");
    ISC_STATUS_ARRAY status;
    // The handle stays, so queries are not told that their cursors closed.
    isc_commit_retaining(status, &FHandle);
    CheckStatus(status, "isc_commit_retaining");
}

void TFIBTransaction::Rollback() {
    if (!Active()) throw EFIBError("Transaction is not active");
    ISC_STATUS_ARRAY status;
    isc_rollback_transaction(status, &FHandle);
    CheckStatus(status, "isc_rollback_transaction");
    CursorsClosedByServer();
}

void TFIBTransaction::RollbackRetaining() {
    if (!Active()) throw EFIBError("Transaction is not active");
    ISC_STATUS_ARRAY status;
    isc_rollback_retaining(status, &FHandle);
    CheckStatus(status, "isc_rollback_retaining");
}

void TFIBTransaction::CursorsClosedByServer() {
    for (auto* q : FQueries) q->CursorClosedByServer();
}

void TFIBTransaction::Register(TFIBQuery* q) { FQueries.push_back(q); }
void TFIBTransaction::Unregister(TFIBQuery* q) {
    FQueries.erase(std::remove(FQueries.begin(), FQueries.end(), q), FQueries.end());
}
