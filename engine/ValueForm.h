#pragma once
// How a captured value is kept and carried. Ordinary values (numbers, dates, short texts)
// are kept as text in OLD_VALUE / NEW_VALUE and travel in the plain value record: the text
// and '^'. A value the plain record cannot carry exactly travels in the typed value record
// instead: a text or blob longer than 255 bytes or holding '^' or a zero byte, the empty
// text (which the plain record cannot tell from NULL), and every floating-point value,
// bit for bit. The change log and the temporary log keep such values in the typed value
// columns: OLD_BLOB / NEW_BLOB (the bytes of a long text or a blob) and OLD_DOUBLE /
// NEW_DOUBLE (a float, double or dialect-1 numeric of more than 9 digits).
#include <cstdint>
#include <functional>
#include <string>

class TReplicator;
class TFIBField;

namespace valueform {

// One value as it travels.
struct TValue {
    enum class TKind : unsigned char { Null = 0, Bytes = 1, Double = 2 };
    TKind Kind = TKind::Null;
    std::string Bytes;  // the text or blob, byte for byte
    double Number = 0;  // bit for bit

    static TValue FromBytes(std::string bytes) { return {TKind::Bytes, std::move(bytes), 0}; }
    static TValue FromDouble(double number) { return {TKind::Double, {}, number}; }
    bool operator==(const TValue& other) const;
};

// The value of a column read in the form it is kept in: NULL, a double (a float or double
// column), else its bytes (a text, a blob, or the text of another type).
TValue FromField(const TFIBField& field);
// The value of a log row from its text, blob and double column (either of the last two
// may be absent: a log prepared before they existed); the first one not NULL decides.
TValue FromColumns(const TFIBField& text, const TFIBField* blob, const TFIBField* number);

// The longest text the plain value record and the text columns of the logs carry.
inline constexpr std::size_t kLongestPlainText = 255;
// True when the plain value record carries the value and reads it back the same.
bool FitsPlainForm(const TValue& value);
// The plain form's text: the bytes, or "" for NULL.
const std::string& PlainText(const TValue& value);

// The typed form of one value: a form byte (0 NULL, 1 bytes, 2 double), then for bytes
// their count as a 32-bit little-endian integer and the bytes, for a double its eight
// bytes of IEEE 754, little-endian.
void AppendTyped(std::string& out, const TValue& value);
// Reads one value in the typed form through read(buffer, size, what), which fails on a
// short read. A form byte that this version does not know is an EFIBError naming it.
TValue ReadTyped(const std::function<void(char*, std::size_t, const char*)>& read, const std::string& fieldName);

// True when the work database's table (DD_LOG_VALUES or DD_TMP_LOG_VALUES) has the typed
// value columns; a database prepared before they existed has not.
bool HasTypedColumns(TReplicator& r, const std::string& table);
// Adds the typed value columns to a values table that has just been created.
void AddTypedColumns(TReplicator& r, const std::string& table);

}  // namespace valueform
