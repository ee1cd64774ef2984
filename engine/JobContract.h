#pragma once
// What the engine tells its front ends: progress with numbers beside each message, and one
// outcome record per operation. Front ends decide what to show and which exit status to
// give from these alone, never from the wording of a message.
#include <cstdint>
#include <string>

// The replicator's public operations.
enum class TJobOperation {
    None,
    CreateLogTransport,
    LoadLogTransport,
    ReplicateData,
    PrepareDatabase,
    UnprepareDatabase,
    CreateSnapshot,  // every current row of an item's tables as take-over operations
    ImportLogTransport,  // a log-transport file applied straight into the tables
};

// What a progress message is.
enum class TProgressKind {
    Step,       // a step of the operation ("Create log index")
    Count,      // a per-operation counter; Done (and Total when known) carry its numbers
    Succeeded,  // the operation's last message when it succeeded
    Failed,     // the operation's last message when it failed
};

// One progress message. Text is the message exactly as the text listener gets it
// (WIN1251); it lives only as long as the call.
struct TJobProgress {
    const std::string& Text;
    TJobOperation Operation = TJobOperation::None;
    TProgressKind Kind = TProgressKind::Step;
    std::int64_t Done = 0;    // Count: operations done so far
    std::int64_t Total = -1;  // Count: operations in all, -1 when not known
    bool TotalInText = false; // Count: the text already ends in " of " and the total
};

// Where an error came from.
enum class TErrorSource {
    None,
    Server,  // the database server refused (SqlCode and EngineCode set)
    Engine,  // the engine's own check or the access layer (a bad file, a missing reference)
    System,  // anything else (memory, the file system)
};

struct TJobError {
    TErrorSource Source = TErrorSource::None;
    std::string Text;       // the error's message (WIN1251)
    int SqlCode = 0;        // the server's SQL code, negative; 0 when not from the server
    long EngineCode = 0;    // the server's first error code; 0 when not from the server
    std::string Call;       // the client-library call that failed
    std::string Statement;  // the SQL text that failed, when a statement did
    std::string Step;       // the step the operation was in (its last step message)
};

// What one operation did. The counts that do not apply to an operation stay 0.
struct TJobCounts {
    std::int64_t Examined = 0;  // export: change-log rows read; load: operations read; apply: operations tried;
                                // prepare of a prepared database: tables examined
    std::int64_t Written = 0;   // export: operations written; load: operations loaded; apply: operations applied;
                                // prepare of a prepared database: tables whose capture it changed
    std::int64_t Skipped = 0;   // load: operations left out because an earlier load brought them
    std::int64_t Failed = 0;    // apply: operations that failed and wait in the temporary log
    // apply: conflicts, by how they were decided (a held operation waits in the temporary log)
    std::int64_t SenderWon = 0;
    std::int64_t ReceiverKept = 0;
    std::int64_t Held = 0;
    std::int64_t Conflicts() const { return SenderWon + ReceiverKept + Held; }
};

struct TJobOutcome {
    TJobOperation Operation = TJobOperation::None;
    bool Succeeded = true;
    TJobError Error;  // set when the operation failed (or, for an unprepare, met an error it swallowed)
    TJobCounts Counts;
    // CreateLogTransport: the change-log id after which it read (the end of the item's last
    // export, or the start operation less one). Ids it took below it had committed late.
    std::int32_t StartPoint = 0;
    // LoadLogTransport: the file had no checksum file beside it, so its bytes went unchecked
    // (a stream passed in has none to check).
    bool WithoutChecksum = false;
    // ImportLogTransport: the file passed its checks and its operations began to be applied;
    // after a failure then, what was committed stays, and importing the file again brings the rest.
    bool Applying = false;
};
