#include "engine/LogTransport.h"

#include <cstring>
#include <istream>
#include <ostream>

#include "engine/SqlText.h"
#include "fib/FIBError.h"

namespace {

constexpr std::size_t kNameWidth = 32;

void PutInt(char* at, std::int32_t value) {
    const auto u = static_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; ++i) at[i] = static_cast<char>((u >> (8 * i)) & 0xFF);
}

std::int32_t GetInt(const char* at) {
    std::uint32_t u = 0;
    for (int i = 0; i < 4; ++i) u |= static_cast<std::uint32_t>(static_cast<unsigned char>(at[i])) << (8 * i);
    return static_cast<std::int32_t>(u);
}

void PutName(char* at, const std::string& name, const char* what) {
    if (name.size() >= kNameWidth)
        throw EFIBError(std::string(what) + " \"" + name + "\" is longer than 31 characters");
    std::memcpy(at, name.data(), name.size());
}

std::string GetName(const char* at) {
    return std::string(at, strnlen(at, kNameWidth));
}

}  // namespace

void TLogTransportWriter::Put(const char* data, std::size_t size) {
    FOut.write(data, static_cast<std::streamsize>(size));
    if (!FOut) throw EFIBError("Write to the log-transport file failed (disk full?)");
}

void TLogTransportWriter::WriteOperation(const TLogOperation& op) {
    char record[1 + kOperationBodySize] = {};
    record[0] = 1;
    PutInt(record + 1, op.Id);
    PutName(record + 5, op.TableName, "Table name");
    record[37] = op.Oper;
    PutInt(record + 41, op.DdReplDb);
    PutInt(record + 45, op.DdReplKey);
    Put(record, sizeof record);
}

namespace logtransport {

TLogValue MakeValue(const std::string& fieldName, std::int32_t logId, valueform::TValue oldValue,
                    valueform::TValue newValue) {
    TLogValue value;
    value.FieldName = fieldName;
    value.DdLogId = logId;
    value.Typed = !valueform::FitsPlainForm(oldValue) || !valueform::FitsPlainForm(newValue);
    if (!value.Typed) {
        // The plain texts are the bytes (a NULL's are empty): moved, not copied.
        value.OldValue = std::move(oldValue.Bytes);
        value.NewValue = std::move(newValue.Bytes);
        return value;
    }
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
    PutInt(record + 33, value.DdLogId);
    if (value.Typed) {
        std::string values;
        valueform::AppendTyped(values, value.Old);
        valueform::AppendTyped(values, value.New);
        Put(record, sizeof record);
        Put(values.data(), values.size());
        return;
    }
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

void TLogTransportReader::Read(char* data, std::size_t size, const char* what) {
    FIn.read(data, static_cast<std::streamsize>(size));
    const auto got = static_cast<std::size_t>(FIn.gcount());
    FPosition += got;
    if (got != size)
        throw EFIBError(std::string("The log-transport file ends inside ") + what + " at byte " +
                        std::to_string(FPosition));
}

std::string TLogTransportReader::ReadValueString(const char* what) {
    std::string value;
    std::getline(FIn, value, kValueTerminator);
    FPosition += value.size();
    if (FIn.eof())
        throw EFIBError(std::string("The log-transport file ends inside ") + what + " at byte " +
                        std::to_string(FPosition));
    ++FPosition;  // the terminator
    return value;
}

TLogTransportReader::TRecord TLogTransportReader::Next() {
    FRecordStart = FPosition;
    const int marker = FIn.get();
    if (marker == std::char_traits<char>::eof()) return TRecord::End;
    ++FPosition;
    if (marker == 1) {
        char body[kOperationBodySize];
        Read(body, sizeof body, "an operation record");
        FOperation.Id = GetInt(body);
        FOperation.TableName = GetName(body + 4);
        FOperation.Oper = body[36];
        FOperation.DdReplDb = GetInt(body + 40);
        FOperation.DdReplKey = GetInt(body + 44);
        return TRecord::Operation;
    }
    // Any other marker is read as a value record.
    char body[kValueBodySize];
    Read(body, sizeof body, "a value record");
    FValue.FieldName = GetName(body);
    FValue.DdLogId = GetInt(body + 32);
    FValue.Typed = marker == kTypedValueMarker;
    if (FValue.Typed) {
        auto read = [this](char* data, std::size_t size, const char* what) { Read(data, size, what); };
        FValue.Old = valueform::ReadTyped(read, FValue.FieldName);
        FValue.New = valueform::ReadTyped(read, FValue.FieldName);
        FValue.OldValue = valueform::PlainText(FValue.Old);
        FValue.NewValue = valueform::PlainText(FValue.New);
        return TRecord::Value;
    }
    FValue.OldValue = ReadValueString("an old value");
    FValue.NewValue = ReadValueString("a new value");
    FValue.Old = FValue.OldValue.empty() ? valueform::TValue{} : valueform::TValue::FromBytes(FValue.OldValue);
    FValue.New = FValue.NewValue.empty() ? valueform::TValue{} : valueform::TValue::FromBytes(FValue.NewValue);
    return TRecord::Value;
}

namespace logtransport {

std::int64_t Check(std::istream& in, bool* typedValues, std::uint64_t prefixBytes) {
    TLogTransportReader reader(in);
    auto fault = [](std::uint64_t offset, const std::string& what) {
        throw EFIBError("The log-transport file is damaged at byte " + std::to_string(offset) + ": " + what +
                        "; nothing was loaded");
    };
    bool haveOperation = false;
    TLogOperation operation;
    std::uint64_t operationStart = 0;
    std::size_t values = 0;
    bool typed = false;
    std::int64_t operations = 0;
    auto checkValuesOfLast = [&](std::uint64_t end) {
        if (haveOperation && operation.Oper != 'D' && values == 0)
            fault(end, "operation " + std::to_string(operation.Id) + " (byte " + std::to_string(operationStart) +
                           ") is an insert or update without values");
    };
    for (;;) {
        // The marker is looked at before the reader takes any other byte for a value record.
        const int marker = in.peek();
        if (marker != std::char_traits<char>::eof() && marker != 1 && marker != 2 && marker != kTypedValueMarker)
            fault(reader.Position(), "unknown record marker " + std::to_string(marker) +
                                         " (a file of a later version?)");
        typed = typed || marker == kTypedValueMarker;
        const auto record = reader.Next();
        const std::uint64_t at = reader.RecordStart();
        if (record == TLogTransportReader::TRecord::End) {
            checkValuesOfLast(at);
            if (typedValues) *typedValues = typed;
            return operations;
        }
        if (record == TLogTransportReader::TRecord::Operation) {
            checkValuesOfLast(at);
            if (at >= prefixBytes) {
                if (typedValues) *typedValues = typed;
                return operations;
            }
            operation = reader.Operation();
            operationStart = at;
            haveOperation = true;
            ++operations;
            values = 0;
            if (operation.Oper != 'I' && operation.Oper != 'U' && operation.Oper != 'D' && operation.Oper != 'S')
                fault(at, "operation " + std::to_string(operation.Id) + " is neither I, U, D nor S");
            if (!sqltext::IsPlainIdentifier(operation.TableName))
                fault(at, "\"" + operation.TableName + "\" is not a table name");
            continue;
        }
        const TLogValue& value = reader.Value();
        if (!haveOperation) fault(at, "a value record comes before any operation");
        if (value.DdLogId != operation.Id)
            fault(at, "a value of operation " + std::to_string(value.DdLogId) + " follows operation " +
                          std::to_string(operation.Id));
        if (operation.Oper == 'D') fault(at, "delete operation " + std::to_string(operation.Id) + " carries a value");
        if (!sqltext::IsPlainIdentifier(value.FieldName)) fault(at, "\"" + value.FieldName + "\" is not a field name");
        ++values;
    }
}

}  // namespace logtransport
