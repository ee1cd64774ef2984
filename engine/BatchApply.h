#pragma once
// Operations of a file applied many at a time: each operation's statement with its
// parameters, its record of loaded operations beside it (unless the sender is known), and a check that the receiver's
// row is as the operation expects. Through a server one execute block carries a batch of
// them, one round trip for all; embedded, where a round trip costs nothing, each runs as
// its own statement prepared once per form, which spares compiling a block per batch. The
// batch stops at the first operation that meets anything else (a conflict, a failure, no
// row to change) and says which: that one goes through the applier alone, which gives it
// its outcome and message; those before it stand, those after it come again.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/LogTransport.h"
#include "fib/FIBVariant.h"

class TReplicator;
class TFIBQuery;

namespace apply {

struct TOperation;
struct TUnchecked;

class TBatch {
public:
    TBatch(TReplicator& r, std::int32_t sender);
    ~TBatch();
    // Adds an operation whose statement was built for the case without conflict; false
    // when the batch is full (nothing added).
    bool Add(const TLogOperation& record, const TOperation& op, const TUnchecked& statement);
    std::size_t Size() const { return FCount; }
    // Whether it takes values in bytes of the typed form: each statement on its own binds
    // them in their column's type (a block declares its parameters as texts of bounded length).
    bool TakesBytes() const { return !FBlocks; }
    // Runs the batch and empties it; gives how many of its operations stand, in order
    // (all of them, or those before the one that stopped it).
    std::size_t Run();

private:
    std::string Param(const TFIBVariant& value);
    // Whether the table has the unique index on the row identity that preparing creates.
    bool HasIdentityIndex(const std::string& table);
    TReplicator& FR;
    std::int32_t FSender;
    // Each operation gets its row of the record of loaded operations; where the sender is
    // known, the caller records runs of them instead.
    bool FRecordsEach;
    std::size_t FCount = 0;
    std::string FDeclarations, FBody;
    std::vector<TFIBVariant> FValues;
    std::size_t FMessageBytes = 0;
    std::unordered_map<std::string, std::unique_ptr<TFIBQuery>> FPrepared;  // by text
    std::map<std::string, bool> FIdentityIndex;                   // by table

    // Embedded: the operations' own statements, run one after the other, each prepared
    // once for its shape.
    struct TSingle {
        TFIBQuery* Statement = nullptr;   // the statement with its check, marked
        std::vector<TFIBVariant> Values;  // what its marks take
        bool MustChange = false;          // an update or delete: finding no row stops the batch
        TLogOperation Record;             // for its row of the record of loaded operations
    };
    std::size_t RunSingles();
    TFIBQuery& Prepared(const std::string& text);
    TFIBQuery& SingleStatement(const TOperation& op, const TUnchecked& statement);
    bool FBlocks;  // through a server: execute blocks
    std::vector<TSingle> FSingles;
    std::unordered_map<std::string, std::unique_ptr<TFIBQuery>> FSingleStatements;  // by shape
    std::unique_ptr<TFIBQuery> FLoaded;
};

}  // namespace apply
