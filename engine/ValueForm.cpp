/*
 * Converts captured column values between their database form, the log columns and the plain and
 * typed records they travel in. FromField and FromColumns turn query fields into a TValue.
 * FitsPlainForm decides whether the text record can carry a value unchanged. AppendTyped and
 * ReadTyped write and read the typed record and must agree on its layout. HasTypedColumns and
 * AddTypedColumns check and extend the work database's values tables.
 */
#include "engine/ValueForm.h"

#include <cstring>

#include "engine/SchemaObjects.h"
#include "fib/FIBError.h"
#include "fib/FIBQuery.h"

namespace valueform {

namespace {

// A plain value ends at this byte, so a text that holds it has to travel typed instead.
constexpr char kPlainTerminator = '^';
// A long value is read in pieces, so that a damaged count cannot claim memory that the
// file does not back with bytes.
constexpr std::size_t kReadPiece = 1 << 20;

// memcpy yields the double's exact bit pattern without breaking aliasing rules. Comparing and
// sending these bits keeps NaN payloads and the sign of zero, which double comparison would merge
// or lose.
std::uint64_t DoubleBits(double number) {
    std::uint64_t bits;
    std::memcpy(&bits, &number, sizeof bits);
    return bits;
}

}  // namespace

// Two NULL values are equal here, unlike in SQL. Doubles compare by bits, so an identical NaN
// matches itself while 0.0 and -0.0 differ.
bool TValue::operator==(const TValue& other) const {
    if (Kind != other.Kind) return false;
    if (Kind == TKind::Bytes) return Bytes == other.Bytes;
    if (Kind == TKind::Double) return DoubleBits(Number) == DoubleBits(other.Number);
    return true;
}

// Only the floating-point SQL types keep their binary value. Every other type, numerics and dates
// included, becomes the text AsString gives.
TValue FromField(const TFIBField& field) {
    if (field.IsNull()) return {};
    switch (field.SQLType()) {
        case SQL_FLOAT:
        case SQL_DOUBLE:
        case SQL_D_FLOAT: return TValue::FromDouble(field.AsDouble());
        default: return TValue::FromBytes(field.AsString());
    }
}

TValue FromColumns(const TFIBField& text, const TFIBField* blob, const TFIBField* number) {
    // The order is double, then blob, then text. A null pointer (a log without typed columns) is
    // skipped, so such a log is read from its text column alone.
    for (const TFIBField* column : {number, blob, &text})
        if (column && !column->IsNull()) return FromField(*column);
    return {};
}

bool FitsPlainForm(const TValue& value) {
    switch (value.Kind) {
        case TValue::TKind::Null: return true;
        case TValue::TKind::Double: return false;
        case TValue::TKind::Bytes: break;
    }
    const std::string& b = value.Bytes;
    // The empty text is refused because the plain form cannot tell it from NULL. "abc" fits;
    // "a^b", a 256-byte text or a text with a zero byte does not.
    return !b.empty() && b.size() <= kLongestPlainText && b.find(kPlainTerminator) == std::string::npos &&
           b.find('\0') == std::string::npos;
}

const std::string& PlainText(const TValue& value) {
    static const std::string empty;
    return value.Kind == TValue::TKind::Bytes ? value.Bytes : empty;
}

void AppendTyped(std::string& out, const TValue& value) {
    // The form byte is the enum's value: 0, 1 or 2.
    out += static_cast<char>(value.Kind);
    auto put = [&out](std::uint64_t u, int bytes) {
        // Little-endian: byte i holds bits 8i to 8i+7. A count of 300 (0x12C) is written as 2C 01
        // 00 00.
        for (int i = 0; i < bytes; ++i) out += static_cast<char>((u >> (8 * i)) & 0xFF);
    };
    if (value.Kind == TValue::TKind::Bytes) {
        // The count must fit in 31 bits; ReadTyped rejects the same range.
        if (value.Bytes.size() > 0x7FFFFFFF) throw EFIBError("A value of more than 2 GiB cannot travel");
        put(value.Bytes.size(), 4);
        out += value.Bytes;
    } else if (value.Kind == TValue::TKind::Double) {
        put(DoubleBits(value.Number), 8);
    }
}

TValue ReadTyped(const std::function<void(char*, std::size_t, const char*)>& read, const std::string& fieldName) {
    char form = 0;
    read(&form, 1, "a typed value");
    auto get = [&read](int bytes, const char* what) {
        unsigned char raw[8] = {};
        read(reinterpret_cast<char*>(raw), static_cast<std::size_t>(bytes), what);
        std::uint64_t u = 0;
        for (int i = 0; i < bytes; ++i) u |= static_cast<std::uint64_t>(raw[i]) << (8 * i);
        return u;
    };
    // A byte outside the three known forms matches no case and reaches the throw below.
    switch (static_cast<TValue::TKind>(form)) {
        case TValue::TKind::Null: return {};
        case TValue::TKind::Double: {
            const std::uint64_t bits = get(8, "a typed value");
            double number;
            std::memcpy(&number, &bits, sizeof number);
            return TValue::FromDouble(number);
        }
        case TValue::TKind::Bytes: {
            const std::uint64_t size = get(4, "a typed value");
            if (size > 0x7FFFFFFF) throw EFIBError("A value of field " + fieldName + " claims more than 2 GiB");
            std::string bytes;
            // The string grows by at most kReadPiece per call. A damaged count therefore allocates
            // at most one piece beyond the bytes actually present before read fails on the short
            // read.
            while (bytes.size() < size) {
                const std::size_t piece = std::min<std::size_t>(kReadPiece, size - bytes.size());
                const std::size_t at = bytes.size();
                bytes.resize(at + piece);
                read(bytes.data() + at, piece, "a typed value");
            }
            return TValue::FromBytes(std::move(bytes));
        }
    }
    throw EFIBError("A value of field " + fieldName + " has the form " +
                    std::to_string(static_cast<unsigned char>(form)) +
                    ", which this version does not know: the file was written by a later version");
}

// NEW_BLOB alone is tested, as AddTypedColumns adds all four typed columns in one statement. An
// empty result from work::Values means the table lacks them.
bool HasTypedColumns(TReplicator& r, const std::string& table) {
    return !work::Values(r,
                           "select rdb$field_name as NAME from rdb$relation_fields where (rdb$relation_name = \"" +
                               table + "\") and (rdb$field_name = \"NEW_BLOB\")",
                           "NAME")
                .empty();
}

void AddTypedColumns(TReplicator& r, const std::string& table) {
    work::Execute(r, "alter table " + table +
                             " add OLD_BLOB blob sub_type 0, add NEW_BLOB blob sub_type 0, add OLD_DOUBLE double "
                             "precision, add NEW_DOUBLE double precision");
    // The commit makes the new columns visible to statements that follow.
    work::Commit(r);
}

}  // namespace valueform
