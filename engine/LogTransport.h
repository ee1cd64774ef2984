#pragma once
// The log-transport file: a flat stream of operation records (marker 1, 48-byte body)
// and value records (marker 2, 36-byte body, then the old and the new value, each
// ended by '^'). Integers are 32-bit little-endian; texts are WIN1251 bytes. A value that
// the marker-2 record cannot carry exactly goes in a typed value record (marker 3, the
// same 36-byte body, then the old and the new value in the typed form of ValueForm). A
// file of an item that names generators starts with one generator record for each (marker
// 4, 40-byte body: the name as a 32-byte zero-terminated text, then its value at the sender
// as a 64-bit little-endian integer).
#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "engine/ValueForm.h"

struct TLogOperation {
    std::int32_t Id = 0;
    std::string TableName;
    char Oper = 0;
    std::int32_t DdReplDb = 0;
    std::int32_t DdReplKey = 0;
};

struct TLogValue {
    std::string FieldName;
    std::int32_t DdLogId = 0;
    std::string OldValue;
    std::string NewValue;
    // Set for a typed value record: Old and New are the values (for texts and blobs
    // OldValue and NewValue hold their bytes too, "" for the others). A plain record's
    // values are OldValue and NewValue; the reader also sets Old and New for it.
    bool Typed = false;
    valueform::TValue Old{}, New{};
};

// A generator of the sender with its value when the file was written.
struct TGeneratorValue {
    std::string Name;
    std::int64_t Value = 0;
    bool operator==(const TGeneratorValue&) const = default;
};

namespace logtransport {

// The record that carries the two values: the plain one when both fit it, else the typed one.
TLogValue MakeValue(const std::string& fieldName, std::int32_t logId, valueform::TValue oldValue,
                    valueform::TValue newValue);

}  // namespace logtransport

inline constexpr char kValueTerminator = '^';
inline constexpr std::size_t kOperationBodySize = 48;
inline constexpr std::size_t kValueBodySize = 36;
inline constexpr char kTypedValueMarker = 3;
inline constexpr char kGeneratorMarker = 4;
inline constexpr std::size_t kGeneratorBodySize = 40;

// Writes records; every write is checked, and a value the reader could not read back
// (one holding '^') or a name longer than 31 characters is refused with EFIBError
// before anything of that record is written.
class TLogTransportWriter {
public:
    explicit TLogTransportWriter(std::ostream& out) : FOut(out) {}
    void WriteOperation(const TLogOperation& op);
    void WriteValue(const TLogValue& value);
    void WriteGenerator(const TGeneratorValue& generator);

private:
    void Put(const char* data, std::size_t size);
    std::ostream& FOut;
};

// Reads records from the current position to the end of the stream. A record cut
// short by the end of the stream is an error (EFIBError), never a half-filled record.
class TLogTransportReader {
public:
    enum class TRecord { End, Operation, Value, Generator };
    explicit TLogTransportReader(std::istream& in) : FIn(in) {}
    TRecord Next();
    const TLogOperation& Operation() const { return FOperation; }
    const TLogValue& Value() const { return FValue; }
    // The value read last, moved out.
    TLogValue TakeValue() { return std::move(FValue); }
    // Reads the records' structure only: a plain value record's texts are passed over.
    void SetStructureOnly() { FStructureOnly = true; }
    const TGeneratorValue& Generator() const { return FGenerator; }
    // Bytes consumed so far, for error messages.
    std::uint64_t Position() const { return FPosition; }
    // The byte offset of the record read last.
    std::uint64_t RecordStart() const { return FRecordStart; }

private:
    void Read(char* data, std::size_t size, const char* what);
    // Reads a value's text up to its terminator into value (none: passes over it).
    void ReadValueString(const char* what, std::string* value);
    std::istream& FIn;
    std::uint64_t FPosition = 0;
    std::uint64_t FRecordStart = 0;
    TLogOperation FOperation;
    TLogValue FValue;
    TGeneratorValue FGenerator;
    bool FStructureOnly = false;
};

namespace logtransport {

// Reads the stream from its current position to its end and checks the structure the
// import relies on: every record is an operation (marker 1) or a value (marker 2), the
// operation is I, U, D or S (take-over), names are plain identifiers, each value follows an insert or
// update with the same id, and each insert or update carries a value; generator records
// come before the first operation, each generator once. The first fault
// is an EFIBError naming its byte offset (counted from where the check began). Returns
// the number of operation records; typedValues, when given, tells whether the file holds a
// typed value record. With prefixBytes, the check ends at the first operation record that
// starts that far in or further: it checks whole operations only. generators, when given,
// gets the file's generator records.
std::int64_t Check(std::istream& in, bool* typedValues = nullptr, std::uint64_t prefixBytes = UINT64_MAX,
                   std::vector<TGeneratorValue>* generators = nullptr);

}  // namespace logtransport
