#pragma once
// TReplicator: the replication engine. Prepares and unprepares a work database,
// exports its change log to a log-transport file, loads such a file into the
// temporary log and applies it.
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>

#include "engine/ConflictRule.h"
#include "engine/JobContract.h"
#include "fib/FIBDatabase.h"
#include "fib/FIBQuery.h"
#include "fib/FIBTransaction.h"

class TReplicator;

// Progress event: Sender is the replicator, JobDesc the message (WIN1251 bytes).
using TOnJobProgress = std::function<void(TReplicator& Sender, const std::string& JobDesc)>;
// The same progress with its numbers (see JobContract.h).
using TOnProgress = std::function<void(TReplicator& Sender, const TJobProgress& Progress)>;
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
    // Gets every progress message as OnJobProgress does, with its kind and numbers.
    TOnProgress OnProgress;
    // Receives the information texts of the preparation; unset, they are dropped.
    TOnInformation OnInformation;

    // What the latest operation did and how it ended; reset when an operation starts.
    const TJobOutcome& Outcome() const { return FOutcome; }
    // Text of the error that ended the latest failed operation (for UnprepareDatabase, the
    // one it swallowed); empty after one that succeeded. The progress event reports only
    // the failure message.
    const std::string& LastError() const { return FOutcome.Error.Text; }

    // LoadLogTransport commits after this many operations, and at the end.
    static constexpr std::int32_t kLoadOperationsPerCommit = 1000;
    // ImportLogTransport commits after this many operations of the file, and at the end: each
    // commit writes the pages it changed, and with forced writes each such write waits for the
    // disk, so commits that come seldom write the pages that every batch changes once.
    static constexpr std::int32_t kImportOperationsPerCommit = 20000;

    // The replication item the file that LoadLogTransport reads next was exported for; it
    // tells the load which database sent the file. 0: not named (the configuration tells
    // when only one database sends to this one).
    std::int32_t ImportItemId = 0;
    // How ReplicateData decides conflicts; Configured: by the rules of the configuration.
    TConflictRule OnConflict = TConflictRule::Configured;
    // LoadLogTransport refuses a file that has no checksum file ("FILE.sha256") beside it.
    bool RequireChecksum = false;
    // How ImportLogTransport sends a batch of operations: in one execute block (one round
    // trip) or as each operation's own prepared statement (no block to compile). By the
    // connection: blocks through a server, statements embedded.
    enum class TImportBatching { ByConnection, Blocks, Statements };
    TImportBatching ImportBatching = TImportBatching::ByConnection;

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
    // Imports a log-transport file in one pass: what waits in the temporary log is applied
    // first, then each operation of the file straight into its table, in the file's order,
    // committed a batch at a time together with the record of loaded operations. Only an
    // operation that fails, is held by a conflict or waits behind a failed one enters the
    // temporary log, marked as ReplicateData leaves it.
    bool ImportLogTransport(std::istream* Stream);
    // Applies the one operation of the temporary log of sender, id and DD_REPL_DB, deciding
    // a conflict by rule (the operator's decision on a held operation).
    bool ReplicateOperation(std::int32_t SenderDb, std::int32_t Id, std::int32_t Db, TConflictRule Rule);
    void PrepareDatabase(std::int32_t DbObjectId, std::int32_t MasterId);
    void UnprepareDatabase();

    // Reports a step to OnJobProgress and OnProgress, when they are set.
    void ReportProgress(const std::string& JobDesc);
    void ReportProgress(const TJobProgress& Progress);
    // Whether anyone listens to progress.
    bool HasProgressListener() const { return OnJobProgress || OnProgress; }

    // The outcome record of the operation that runs. StartJob resets it; FailJob records an
    // error (the first one, unless a later one is given with replace); FinishJob reports the
    // operation's last message, "successful" or "failed" by whether it failed.
    void StartJob(TJobOperation Operation);
    void FailJob(const std::exception& Error);
    void FinishJob(const std::string& Name);
    TJobCounts& JobCounts() { return FOutcome.Counts; }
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
    TJobOutcome FOutcome;
    // Set while ReplicateOperation runs: the one operation the apply takes.
    struct TOnlyOperation {
        bool Set = false;
        std::int32_t Sender = 0, Id = 0, Db = 0;
        TConflictRule Rule = TConflictRule::SenderWins;
    } FOnlyOperation;
    std::string FStep;  // the last step message of the running operation
};

// A progress counter: its text is the prefix and a number, then " of " and the total when
// the text shows it ("Replicate data: operation 5 of 20"); listeners with numbers get the
// count and the total either way. The text is kept in one buffer: reporting per row
// allocates nothing, and without a progress listener builds nothing.
class TProgressCounter {
public:
    enum class TTotalInText { Shown, Hidden };
    TProgressCounter(TReplicator& replicator, std::string prefix, std::int64_t total,
                     TTotalInText totalInText = TTotalInText::Shown);
    // The text shows done.
    void Report(std::int64_t done) { Report(done, done); }
    // The text shows another number than the count (the load shows the operation's id).
    void Report(std::int64_t textNumber, std::int64_t done);

private:
    TReplicator& FReplicator;
    std::string FText;
    std::size_t FPrefixLength;
    std::string FSuffix;
    std::int64_t FTotal;
};
