#pragma once
// The pieces of an import from a log-transport file: the file checked whole before its
// first operation is taken, and its operations read whole, each with its values.
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <vector>

#include "engine/LogTransport.h"
#include "engine/TransportStream.h"

class TReplicator;

namespace import {

// The input (the stream given, or the replicator's file), its structure checked to the
// end, then read again from its start. Refuses (EFIBError) a file with typed values
// when the temporary log of the work database cannot hold them, and one carrying the
// value of a generator that the work database lacks.
class TCheckedInput {
public:
    TCheckedInput(TReplicator& r, std::istream* stream);
    TLogTransportReader& Reader() { return *FReader; }
    std::int64_t Operations() const { return FOperations; }
    bool WithoutChecksum() const { return FInput.WithoutChecksum(); }
    // The sender's generators the file carries, which the import raises the receiver's to.
    const std::vector<TGeneratorValue>& Generators() const { return FGenerators; }

private:
    TTransportInput FInput;
    std::int64_t FOperations = 0;
    std::vector<TGeneratorValue> FGenerators;
    std::unique_ptr<TLogTransportReader> FReader;
};

// Operations of a file, each read whole: its record and the values that follow it.
class TOperationReader {
public:
    explicit TOperationReader(TLogTransportReader& reader) : FReader(reader) {}
    // Reads the next operation; false at the end.
    bool Next();
    const TLogOperation& Operation() const { return FOperation; }
    const std::vector<TLogValue>& Values() const { return FValues; }
    // The values, moved out (the next Next reads new ones).
    std::vector<TLogValue> TakeValues() { return std::move(FValues); }

private:
    TLogTransportReader& FReader;
    TLogOperation FOperation;
    std::vector<TLogValue> FValues;
    bool FPending = false;  // the reader holds the next operation's record
    bool FEnd = false;
};

// Says how many operations an earlier load brought, when any.
void ReportSkipped(TReplicator& r);

}  // namespace import
