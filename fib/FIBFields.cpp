/*
 * Implements the field side of a dataset: value equality for searches, field accessors and the
 * conversion of values written into fields. A field holds no value of its own, so Value, SetValue,
 * OldValue and ValueAt hand the work to the friend dataset; the readers give null and the writer
 * raises when the field has no dataset. Each typed Convert turns text or another variant into its
 * type, and text that is blank after trimming becomes null. The closing macro lines give every
 * field class the ClassInfo that makes a default instance of it.
 */
#include "fib/FIBFields.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "fib/FIBDataSet.h"
#include "fib/FIBError.h"
#include "fib/SqlText.h"

namespace {

bool IsNumber(const TFIBVariant& v) {
    return std::holds_alternative<std::int64_t>(v) || std::holds_alternative<double>(v);
}

// A text that is blank after trimming reads as NULL in a typed field.
bool BlankText(const TFIBVariant& v, std::string& trimmed) {
    // Non-text values return false and leave trimmed untouched; callers read trimmed only when the
    // value holds text.
    if (!std::holds_alternative<std::string>(v)) return false;
    trimmed = fib::Trim(std::get<std::string>(v));
    return trimmed.empty();
}

}  // namespace

namespace fib {

std::string UpperCase1251(std::string text) {
    for (auto& ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        // Single-byte folding: Latin letters move by 32, the range from 0xE0 up moves down by 0x20
        // (0xE0 becomes 0xC0), and 0xB8 becomes 0xA8.
        if (c >= 'a' && c <= 'z')
            ch = static_cast<char>(c - 'a' + 'A');
        else if (c >= 0xE0)  // а..я
            ch = static_cast<char>(c - 0x20);
        else if (c == 0xB8)  // ё
            ch = static_cast<char>(0xA8);
    }
    return text;
}

bool SameValue(const TFIBVariant& a, const TFIBVariant& b, bool caseInsensitive) {
    if (VarIsNull(a) || VarIsNull(b)) return VarIsNull(a) && VarIsNull(b);
    // Two integers are compared exactly before the double comparison below, so large 64-bit values
    // that round to the same double still differ.
    if (std::holds_alternative<std::int64_t>(a) && std::holds_alternative<std::int64_t>(b))
        return std::get<std::int64_t>(a) == std::get<std::int64_t>(b);
    // Mixed integer and float compare as doubles, so 3 and 3.0 are equal.
    if (IsNumber(a) && IsNumber(b)) return VarToFloat(a) == VarToFloat(b);
    if (std::holds_alternative<TDateTime>(a) && std::holds_alternative<TDateTime>(b))
        return std::get<TDateTime>(a) == std::get<TDateTime>(b);
    // Any other pair, such as a number against a text, compares by the text VarToStr gives each
    // value.
    if (caseInsensitive) return UpperCase1251(VarToStr(a)) == UpperCase1251(VarToStr(b));
    return VarToStr(a) == VarToStr(b);
}

}  // namespace fib

TField::~TField() = default;

TFIBVariant TField::Value() const {
    if (!FDataSet) return std::monostate{};
    return FDataSet->GetFieldValue(*this);
}

void TField::SetValue(const TFIBVariant& value) {
    // Unlike the readers, writing without a dataset is an error, not a silent no-op.
    if (!FDataSet) throw EFIBError("Field '" + FFieldName + "' has no dataset");
    FDataSet->SetFieldValue(*this, value);
}

TFIBVariant TField::OldValue() const {
    if (!FDataSet) return std::monostate{};
    return FDataSet->GetOldValue(*this);
}

TFIBVariant TField::ValueAt(int row) const {
    if (!FDataSet) return std::monostate{};
    // A lookup field has no column in the buffered row (FieldNo is -1), so its value is resolved
    // through the lookup dataset instead.
    if (Lookup()) return FDataSet->LookupValue(*this, row);
    return FDataSet->RecordValue(row, FFieldNo);
}

TFIBVariant TStringField::Convert(const TFIBVariant& value) const {
    if (fib::VarIsNull(value)) return value;
    return fib::VarToStr(value);
}

TFIBVariant TFIBStringField::Convert(const TFIBVariant& value) const {
    TFIBVariant v = TStringField::Convert(value);
    // Only spaces count as blank here, so both "" and "   " become null, but a tab keeps the text.
    if (BlanksToNULL && !fib::VarIsNull(v) && std::get<std::string>(v).find_first_not_of(' ') == std::string::npos)
        return std::monostate{};
    return v;
}

TFIBVariant TIntegerField::Convert(const TFIBVariant& value) const {
    std::string text;
    if (fib::VarIsNull(value) || BlankText(value, text)) return std::monostate{};
    if (std::holds_alternative<std::string>(value)) {
        std::int64_t result = 0;
        // The trimmed text is parsed, so " 42 " gives 42; from_chars takes no leading '+', and a
        // value out of 64-bit range sets ec, so both raise.
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), result);
        if (ec != std::errc() || end != text.data() + text.size())
            throw EFIBError("'" + text + "' is not a valid integer value");
        return result;
    }
    return fib::VarToInt64(value);
}

TFIBVariant TFloatField::Convert(const TFIBVariant& value) const {
    std::string text;
    if (fib::VarIsNull(value) || BlankText(value, text)) return std::monostate{};
    if (std::holds_alternative<std::string>(value)) {
        char* end = nullptr;
        // Trailing characters leave end short of the terminator, and overflow or "inf" gives a
        // non-finite result, so each raises.
        const double d = std::strtod(text.c_str(), &end);
        if (*end != '\0' || !std::isfinite(d))
            throw EFIBError("'" + text + "' is not a valid floating point value");
        return d;
    }
    return fib::VarToFloat(value);
}

TFIBVariant TDateTimeField::Convert(const TFIBVariant& value) const {
    std::string text;
    if (fib::VarIsNull(value) || BlankText(value, text)) return std::monostate{};
    if (std::holds_alternative<std::string>(value)) return fib::VarToDateTime(text);
    return fib::VarToDateTime(value);
}

TFIBVariant TDateField::Convert(const TFIBVariant& value) const {
    TFIBVariant v = TDateTimeField::Convert(value);
    if (fib::VarIsNull(v)) return v;
    // Floor drops the time of day: 45000.75 becomes 45000.0, and a negative -1.25 becomes -2.0.
    return TDateTime{std::floor(std::get<TDateTime>(v).Value)};
}

std::string TDateField::Text(const TFIBVariant& value) const {
    if (fib::VarIsNull(value)) return {};
    return fib::DateToStr(fib::VarToDateTime(value));
}

TFIBVariant TBlobField::Convert(const TFIBVariant& value) const {
    if (fib::VarIsNull(value)) return value;
    return fib::VarToStr(value);
}

// Each line defines the ClassInfo that the class header declares through FIB_FIELD_CLASS; its
// Create makes a default-constructed instance.
FIB_DEFINE_FIELD_CLASS(TStringField)
FIB_DEFINE_FIELD_CLASS(TFIBStringField)
FIB_DEFINE_FIELD_CLASS(TIntegerField)
FIB_DEFINE_FIELD_CLASS(TFloatField)
FIB_DEFINE_FIELD_CLASS(TDateTimeField)
FIB_DEFINE_FIELD_CLASS(TDateField)
FIB_DEFINE_FIELD_CLASS(TBlobField)
FIB_DEFINE_FIELD_CLASS(TMemoField)
FIB_DEFINE_FIELD_CLASS(TSmallintField)
FIB_DEFINE_FIELD_CLASS(TWordField)
FIB_DEFINE_FIELD_CLASS(TBooleanField)
FIB_DEFINE_FIELD_CLASS(TCurrencyField)
FIB_DEFINE_FIELD_CLASS(TBCDField)
FIB_DEFINE_FIELD_CLASS(TTimeField)
FIB_DEFINE_FIELD_CLASS(TBytesField)
FIB_DEFINE_FIELD_CLASS(TVarBytesField)
FIB_DEFINE_FIELD_CLASS(TAutoIncField)
FIB_DEFINE_FIELD_CLASS(TGraphicField)
