/*
 * Writes and reads the binary log-transport file: fixed-size records of operations, values and
 * generator values, each after a one-byte marker, with little-endian integers and names in
 * zero-padded 32-byte fields. A plain value record is followed by its old and new texts, each
 * ended by the terminator; a typed one is followed by both values in valueform's typed form.
 * TLogTransportReader::Next reads one record into the reader's buffers and says which kind it was.
 * logtransport::Check walks a file in structure-only mode, counting its operations and stopping at
 * the first fault.
 */
#include "engine/LogTransport.h"

#include <cstring>
#include <type_traits>
#include <istream>
#include <ostream>

#include "engine/SqlText.h"
#include "fib/FIBError.h"

namespace {

// The width of every name field; a name must keep at least one zero byte, so it has at most 31
// characters.
constexpr std::size_t kNameWidth = 32;

// Integers are little-endian, of 4 or 8 bytes.
template <class TInt>
void PutInt(char* at, TInt value) {
    using TUnsigned = std::make_unsigned_t<TInt>;
    // Going through the unsigned type makes the shifts well defined for negative values: -1 as
    // int32 is written FF FF FF FF, and 258 is written 02 01 00 00.
    const auto u = static_cast<TUnsigned>(value);
    for (std::size_t i = 0; i < sizeof(TInt); ++i) at[i] = static_cast<char>((u >> (8 * i)) & 0xFF);
}

template <class TInt>
TInt GetInt(const char* at) {
    using TUnsigned = std::make_unsigned_t<TInt>;
    TUnsigned u = 0;
    // Each byte goes through unsigned char first, so a byte of 0x80 or above is not sign-extended
    // into the higher bits.
    for (std::size_t i = 0; i < sizeof(TInt); ++i) u |= static_cast<TUnsigned>(static_cast<unsigned char>(at[i])) << (8 * i);
    return static_cast<TInt>(u);
}

void PutName(char* at, const std::string& name, const char* what) {
    // The record was zeroed beforehand, so copying only the name's bytes leaves the padding and
    // the terminating zero in place.
    if (name.size() >= kNameWidth)
        throw EFIBError(std::string(what) + " \"" + name + "\" is longer than 31 characters");
    std::memcpy(at, name.data(), name.size());
}

std::string GetName(const char* at) {
    // strnlen stops at 32, so a field without a zero byte reads as 32 characters rather than
    // running past the field.
    return std::string(at, strnlen(at, kNameWidth));
}

}  // namespace

void TLogTransportWriter::Put(const char* data, std::size_t size) {
    FOut.write(data, static_cast<std::streamsize>(size));
    // Any failed write throws, so a writer never carries on after a short write.
    if (!FOut) throw EFIBError("Write to the log-transport file failed (disk full?)");
}

void TLogTransportWriter::WriteOperation(const TLogOperation& op) {
    char record[1 + kOperationBodySize] = {};
    record[0] = 1;
    PutInt<std::int32_t>(record + 1, op.Id);
    // Offsets here are one more than the reader's body offsets because of the marker byte; the
    // bytes between Oper and DdReplDb stay zero.
    PutName(record + 5, op.TableName, "Table name");
    record[37] = op.Oper;
    PutInt<std::int32_t>(record + 41, op.DdReplDb);
    PutInt<std::int32_t>(record + 45, op.DdReplKey);
    Put(record, sizeof record);
}

namespace logtransport {

TLogValue MakeValue(const std::string& fieldName, std::int32_t logId, valueform::TValue oldValue,
                    valueform::TValue newValue) {
    TLogValue value;
    value.FieldName = fieldName;
    value.DdLogId = logId;
    // If either side does not fit the plain form, the whole value becomes typed, so old and new
    // always travel in the same form.
    value.Typed = !valueform::FitsPlainForm(oldValue) || !valueform::FitsPlainForm(newValue);
    if (!value.Typed) {
        // The plain texts are the bytes (a NULL's are empty): moved, not copied.
        value.OldValue = std::move(oldValue.Bytes);
        value.NewValue = std::move(newValue.Bytes);
        return value;
    }
    // OldValue and NewValue are set for typed values too, just as the reader sets them.
    value.OldValue = valueform::PlainText(oldValue);
    value.NewValue = valueform::PlainText(newValue);
    value.Old = std::move(oldValue);
    value.New = std::move(newValue);
    return value;
}

}  // namespace logtransport

void TLogTransportWriter::WriteValue(const TLogValue& value) {
    char record[1 + kValueBodySize] = {};
    record[0] = value.Typed ? kTypedValueMarker : 2;
    PutName(record + 1, value.FieldName, "Field name");
    PutInt<std::int32_t>(record + 33, value.DdLogId);
    if (value.Typed) {
        // The bytes after the header are built, or checked for the terminator, before the first
        // Put, so a refused value writes no byte of its record.
        std::string values;
        valueform::AppendTyped(values, value.Old);
        valueform::AppendTyped(values, value.New);
        Put(record, sizeof record);
        Put(values.data(), values.size());
        return;
    }
    // The terminator ends each plain text, so a text that held it could not be read back at the
    // same boundaries.
    if (value.OldValue.find(kValueTerminator) != std::string::npos ||
        value.NewValue.find(kValueTerminator) != std::string::npos)
        throw EFIBError("Value of field \"" + value.FieldName + "\" holds the character \"^\"");
    std::string strings;
    strings.reserve(value.OldValue.size() + value.NewValue.size() + 2);
    strings += value.OldValue;
    strings += kValueTerminator;
    strings += value.NewValue;
    strings += kValueTerminator;
    Put(record, sizeof record);
    Put(strings.data(), strings.size());
}

void TLogTransportWriter::WriteGenerator(const TGeneratorValue& generator) {
    char record[1 + kGeneratorBodySize] = {};
    record[0] = kGeneratorMarker;
    PutName(record + 1, generator.Name, "Generator name");
    PutInt<std::int64_t>(record + 1 + kNameWidth, generator.Value);
    Put(record, sizeof record);
}

// The reader takes bytes from the stream's buffer itself: the stream's own reads check
// its state on every call, which a file of many small records pays for on each.
void TLogTransportReader::Read(char* data, std::size_t size, const char* what) {
    // Reading straight from the buffer bypasses the stream's state, so eofbit is set by hand below
    // for callers that test the stream.
    const auto got = static_cast<std::size_t>(FIn.rdbuf()->sgetn(data, static_cast<std::streamsize>(size)));
    // Counted even on a short read, so the error names the byte where the file ran out.
    FPosition += got;
    if (got != size) {
        FIn.setstate(std::ios::eofbit);
        throw EFIBError(std::string("The log-transport file ends inside ") + what + " at byte " +
                        std::to_string(FPosition));
    }
}

void TLogTransportReader::ReadValueString(const char* what, std::string* value) {
    std::streambuf& in = *FIn.rdbuf();
    if (value) value->clear();
    for (;;) {
        const int c = in.sbumpc();
        if (c == std::char_traits<char>::eof()) {
            FIn.setstate(std::ios::eofbit);
            throw EFIBError(std::string("The log-transport file ends inside ") + what + " at byte " +
                            std::to_string(FPosition));
        }
        ++FPosition;
        // The terminator is consumed but not stored. Comparing as unsigned char matches sbumpc's
        // non-negative result, so a byte of 0x80 or above is neither confused with EOF nor missed.
        if (c == static_cast<unsigned char>(kValueTerminator)) return;
        if (value) value->push_back(static_cast<char>(c));
    }
}

TLogTransportReader::TRecord TLogTransportReader::Next() {
    // Kept so that errors and Check can name the byte where this record began.
    FRecordStart = FPosition;
    const int marker = FIn.rdbuf()->sbumpc();
    // End of file at a marker is the normal end; end of file inside a record is an error.
    if (marker == std::char_traits<char>::eof()) {
        FIn.setstate(std::ios::eofbit);
        return TRecord::End;
    }
    ++FPosition;
    if (marker == 1) {
        char body[kOperationBodySize];
        Read(body, sizeof body, "an operation record");
        FOperation.Id = GetInt<std::int32_t>(body);
        FOperation.TableName = GetName(body + 4);
        FOperation.Oper = body[36];
        FOperation.DdReplDb = GetInt<std::int32_t>(body + 40);
        FOperation.DdReplKey = GetInt<std::int32_t>(body + 44);
        return TRecord::Operation;
    }
    if (marker == kGeneratorMarker) {
        char body[kGeneratorBodySize];
        Read(body, sizeof body, "a generator record");
        FGenerator.Name = GetName(body);
        FGenerator.Value = GetInt<std::int64_t>(body + kNameWidth);
        return TRecord::Generator;
    }
    // Any other marker is read as a value record.
    char body[kValueBodySize];
    Read(body, sizeof body, "a value record");
    FValue.FieldName = GetName(body);
    FValue.DdLogId = GetInt<std::int32_t>(body + 32);
    FValue.Typed = marker == kTypedValueMarker;
    if (FValue.Typed) {
        auto read = [this](char* data, std::size_t size, const char* what) { Read(data, size, what); };
        // Old is read in full before New, in the order WriteValue appended them.
        FValue.Old = valueform::ReadTyped(read, FValue.FieldName);
        FValue.New = valueform::ReadTyped(read, FValue.FieldName);
        FValue.OldValue = valueform::PlainText(FValue.Old);
        FValue.NewValue = valueform::PlainText(FValue.New);
        return TRecord::Value;
    }
    // In structure-only mode the texts are skipped, not kept; OldValue, NewValue, Old and New are
    // not updated for this record.
    if (FStructureOnly) {
        ReadValueString("an old value", nullptr);
        ReadValueString("a new value", nullptr);
        return TRecord::Value;
    }
    ReadValueString("an old value", &FValue.OldValue);
    ReadValueString("a new value", &FValue.NewValue);
    // An empty text reads as the default value, the form in which a NULL was written, so in plain
    // form an empty text and a NULL come back alike.
    FValue.Old = FValue.OldValue.empty() ? valueform::TValue{} : valueform::TValue::FromBytes(FValue.OldValue);
    FValue.New = FValue.NewValue.empty() ? valueform::TValue{} : valueform::TValue::FromBytes(FValue.NewValue);
    return TRecord::Value;
}

namespace logtransport {

namespace {

[[noreturn]] void Fault(std::uint64_t offset, const std::string& what) {
    throw EFIBError("The log-transport file is damaged at byte " + std::to_string(offset) + ": " + what +
                    "; nothing was loaded");
}

// Checked on the peeked marker, because Next would read any unknown marker as a value record.
void RequireKnownMarker(int marker, std::uint64_t at) {
    if (marker != std::char_traits<char>::eof() && marker != 1 && marker != 2 && marker != kTypedValueMarker &&
        marker != kGeneratorMarker)
        Fault(at, "unknown record marker " + std::to_string(marker) + " (a file of a later version?)");
}

// A generator record comes before the first operation, names a generator plainly and once.
void CheckGenerator(const TGeneratorValue& generator, std::uint64_t at, bool afterOperation,
                    std::vector<TGeneratorValue>& named) {
    if (afterOperation) Fault(at, "the value of generator \"" + generator.Name + "\" follows an operation");
    if (!sqltext::IsPlainIdentifier(generator.Name)) Fault(at, "\"" + generator.Name + "\" is not a generator name");
    for (const auto& earlier : named)
        if (earlier.Name == generator.Name) Fault(at, "generator \"" + generator.Name + "\" is given twice");
    named.push_back(generator);
}

}  // namespace

// Returns the number of operations that start before prefixBytes. The first operation at or after
// that point ends the check, after the operation before it has had its values checked: with
// prefixBytes 100 and operations at bytes 10 and 120, the result is 1. typedValues and generators
// are filled only on a normal return.
std::int64_t Check(std::istream& in, bool* typedValues, std::uint64_t prefixBytes,
                   std::vector<TGeneratorValue>* generators) {
    TLogTransportReader reader(in);
    reader.SetStructureOnly();
    bool haveOperation = false;
    TLogOperation operation;
    std::uint64_t operationStart = 0;
    std::size_t values = 0;
    bool typed = false;
    std::int64_t operations = 0;
    std::vector<TGeneratorValue> named;
    // Every operation except a delete, S included, needs at least one value. The check runs when
    // the next operation or the end arrives, because only then have all of its values been seen.
    auto checkValuesOfLast = [&](std::uint64_t end) {
        if (haveOperation && operation.Oper != 'D' && values == 0)
            Fault(end, "operation " + std::to_string(operation.Id) + " (byte " + std::to_string(operationStart) +
                           ") is an insert or update without values");
    };
    auto finish = [&] {
        if (typedValues) *typedValues = typed;
        if (generators) *generators = std::move(named);
        return operations;
    };
    for (;;) {
        // The marker is looked at before the reader takes any other byte for a value record.
        const int marker = in.peek();
        RequireKnownMarker(marker, reader.Position());
        typed = typed || marker == kTypedValueMarker;
        const auto record = reader.Next();
        const std::uint64_t at = reader.RecordStart();
        if (record == TLogTransportReader::TRecord::End) {
            checkValuesOfLast(at);
            return finish();
        }
        if (record == TLogTransportReader::TRecord::Generator) {
            CheckGenerator(reader.Generator(), at, haveOperation, named);
            continue;
        }
        if (record == TLogTransportReader::TRecord::Operation) {
            checkValuesOfLast(at);
            // The operation at or past prefixBytes has already been read, but it is neither
            // counted nor checked.
            if (at >= prefixBytes) return finish();
            operation = reader.Operation();
            operationStart = at;
            haveOperation = true;
            ++operations;
            values = 0;
            if (operation.Oper != 'I' && operation.Oper != 'U' && operation.Oper != 'D' && operation.Oper != 'S')
                Fault(at, "operation " + std::to_string(operation.Id) + " is neither I, U, D nor S");
            if (!sqltext::IsPlainIdentifier(operation.TableName))
                Fault(at, "\"" + operation.TableName + "\" is not a table name");
            continue;
        }
        const TLogValue& value = reader.Value();
        if (!haveOperation) Fault(at, "a value record comes before any operation");
        // Values must directly follow their own operation; a different DdLogId means the records
        // are out of order or mixed.
        if (value.DdLogId != operation.Id)
            Fault(at, "a value of operation " + std::to_string(value.DdLogId) + " follows operation " +
                          std::to_string(operation.Id));
        if (operation.Oper == 'D') Fault(at, "delete operation " + std::to_string(operation.Id) + " carries a value");
        if (!sqltext::IsPlainIdentifier(value.FieldName)) Fault(at, "\"" + value.FieldName + "\" is not a field name");
        ++values;
    }
}

}  // namespace logtransport
