#pragma once
// TReplicator: the replication engine. Prepares and unprepares a work database,
// exports its change log to a log-transport file, loads such a file into the
// temporary log and applies it.
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>

#include "fib/FIBDatabase.h"
#include "fib/FIBQuery.h"
#include "fib/FIBTransaction.h"

class TReplicator;

// Progress event: Sender is the replicator, JobDesc the message (WIN1251 bytes).
using TOnJobProgress = std::function<void(TReplicator& Sender, const std::string& JobDesc)>;
// Information the operator should see while an operation goes on (WIN1251 bytes).
using TOnInformation = std::function<void(TReplicator& Sender, const std::string& Text)>;

class TReplicator {
public:
    TReplicator();
    ~TReplicator();
    TReplicator(const TReplicator&) = delete;
    TReplicator& operator=(const TReplicator&) = delete;

    // The four references (not owned). Setting one binds the matching slots first;
    // setting nullptr only clears the reference and leaves the slots bound as before.
    TFIBDatabase* ConfigDB() const { return FConfigDB; }
    void SetConfigDB(TFIBDatabase* db);
    TFIBDatabase* WorkDB() const { return FWorkDB; }
    void SetWorkDB(TFIBDatabase* db);
    TFIBTransaction* Tran() const { return FTran; }
    void SetTran(TFIBTransaction* tr);
    TFIBTransaction* CfgTran() const { return FCfgTran; }
    void SetCfgTran(TFIBTransaction* tr);

    // Path of the log-transport file; empty until set or until an operation without a
    // stream fills in the default.
    std::string FileName;
    TOnJobProgress OnJobProgress;
    // Receives the information texts of the preparation; unset, they are dropped.
    TOnInformation OnInformation;

    // Text of the error that ended the latest failed operation (for UnprepareDatabase, the
    // one it swallowed); empty after one that succeeded. The progress event reports only
    // the failure message.
    std::string LastError;

    // LoadLogTransport commits after this many operations, and at the end.
    static constexpr std::int32_t kLoadOperationsPerCommit = 1000;

    // Operations of the latest LoadLogTransport that were left out because an earlier
    // load had brought them already (they wait in the temporary log or were applied).
    std::int32_t SkippedOperations = 0;

    // The change-log id after which the latest CreateLogTransport began to read (the end
    // of the item's last export, or the start operation less one); ids it took from below
    // it had committed late.
    std::int32_t ExportStartPoint = 0;

    // LoadLogTransport refuses a file that has no checksum file ("FILE.sha256") beside it.
    bool RequireChecksum = false;
    // The latest LoadLogTransport read a file that had no checksum file beside it, so its
    // bytes could not be checked (a stream passed in has none to check).
    bool LoadedWithoutChecksum = false;

    // Database object id given to the latest PrepareDatabase.
    std::int32_t PublisherId = 0;

    // The five statement slots, owned.
    TFIBQuery& LogQuery() { return *FLogQuery; }
    TFIBQuery& ValuesQuery() { return *FValuesQuery; }
    TFIBQuery& FieldsQuery() { return *FFieldsQuery; }
    TFIBQuery& ConfigQuery() { return *FConfigQuery; }
    TFIBQuery& WorkQuery() { return *FWorkQuery; }

    // Public operations.
    bool CreateLogTransport(std::ostream* Stream, std::int32_t ReplItemId, std::int32_t StartOp);
    bool LoadLogTransport(std::istream* Stream);
    bool ReplicateData();
    void PrepareDatabase(std::int32_t DbObjectId, std::int32_t MasterId);
    void UnprepareDatabase();

    // Calls OnJobProgress when it is set.
    void ReportProgress(const std::string& JobDesc);
    // Tells the operator something through OnInformation when it is set.
    void ReportInformation(const std::string& Text);
    // Closes the five slots: LogQuery, ValuesQuery, FieldsQuery, ConfigQuery, WorkQuery.
    void CloseQueries();
    // Raises EFIBError unless the references that an operation uses are set.
    void CheckWorkSide() const;
    void CheckConfigSide() const;
    // FileName, after filling in the default "<temp folder>/_repl_.swp" when it is empty.
    const std::string& TransportFileName();

private:
    TFIBDatabase* FConfigDB = nullptr;
    TFIBDatabase* FWorkDB = nullptr;
    TFIBTransaction* FTran = nullptr;
    TFIBTransaction* FCfgTran = nullptr;
    std::unique_ptr<TFIBQuery> FLogQuery;
    std::unique_ptr<TFIBQuery> FValuesQuery;
    std::unique_ptr<TFIBQuery> FFieldsQuery;
    std::unique_ptr<TFIBQuery> FConfigQuery;
    std::unique_ptr<TFIBQuery> FWorkQuery;
};

// A progress text repeated with a changing number ("Replicate data: operation 5 of 20":
// prefix, number, suffix), kept in one buffer: reporting it per row allocates nothing,
// and without a progress handler builds nothing.
class TProgressCounter {
public:
    TProgressCounter(TReplicator& replicator, std::string prefix, std::string suffix = {});
    void Report(std::int64_t number);

private:
    TReplicator& FReplicator;
    std::string FText;
    std::size_t FPrefixLength;
    std::string FSuffix;
};
