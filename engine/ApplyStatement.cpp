#include "engine/ApplyStatement.h"

#include <cstdint>
#include <cstdlib>

#include "engine/SqlText.h"
#include "fib/FIBConnect.h"
#include "fib/FIBQuery.h"

namespace apply {

namespace {

// Values come from DD_TMP_LOG_VALUES.NEW_VALUE, varchar(255).
constexpr std::size_t kLongestText = 255;

// A text parameter that reaches the column as a string literal would: a text in the
// connection's character set, converted to the column's type when the row is written
// (an update that finds no row converts nothing, as with the literal). Messages about the
// conversion name the parameter's declared length where a literal's name its own, which
// is why a row that fails at a conversion is run once more in the written-in form.
const std::string& TextType() {
    static const std::string type =
        "varchar(" + std::to_string(kLongestText) + ") character set " + fib::kConnectionCharacterSet;
    return type;
}
const std::string& TextMark() {
    static const std::string mark = "cast(? as " + TextType() + ")";
    return mark;
}

// A block's parameters: DD_P0 and DD_P1 the identity, then one for each mark of the values.
std::string BlockParameterName(std::size_t n) { return "DD_P" + std::to_string(n); }
// A parameter as the block's statements name it: with the blank after the colon, the
// access layer's parameter scan leaves it to the server, which binds the '?' marks only.
std::string BlockParameter(std::size_t n) { return ": " + BlockParameterName(n); }

bool IsFloatingType(int type) { return type == 10 || type == 27 || type == 11; }  // float, double, d_float

}  // namespace

TValueForm NullForm() { return {"null", TextMark(), {std::monostate{}}, true, false, {TextType()}}; }

TValueForm ReferenceForm(const std::string& refTable, const std::string& refField, const std::string& db,
                         const std::string& key) {
    const std::string head = "(select " + refField + " from " + refTable + " where Dd_repl_db=";
    return {head + db + " and Dd_Repl_Key=" + key + ")",
            head + "? and Dd_Repl_Key=?)",
            {std::int64_t{std::strtoll(db.c_str(), nullptr, 10)}, std::int64_t{std::strtoll(key.c_str(), nullptr, 10)}},
            true,
            false,
            {"integer", "integer"}};
}

TValueForm NumberForm(const std::string& value, int columnType) {
    return {value, TextMark(), {value}, NumberBindsAsItsLiteral(value, columnType), false, {TextType()}};
}

bool TextBindsAsItsLiteral(const std::string& value) {
    return value.size() <= kLongestText && value.find('\0') == std::string::npos;
}

TValueForm TextForm(const std::string& value) {
    return {fib::SingleQuoted(value), TextMark(), {value}, TextBindsAsItsLiteral(value), false, {TextType()}};
}

TValueForm TypedForm(const TFIBVariant& value) { return {"?", "?", {value}, true, true, {""}}; }

// The server reads a numeric literal without exponent as an exact number scaled by its
// decimals, and one with an exponent as a double; a text it converts by the column's type,
// exactly to integer types, to float types by accumulating the digits in a double. The
// two agree when the digits, taken as a whole number, fit a double exactly: 53 bits. A
// literal with an exponent is converted like the text for float columns only. A negative
// zero is 0 as a literal and -0.0 as a text.
bool NumberBindsAsItsLiteral(const std::string& value, int columnType) {
    constexpr std::uint64_t kExactInDouble = std::uint64_t{1} << 53;
    std::uint64_t digits = 0;
    int decimals = 0;
    bool fraction = false;
    for (char c : value) {
        if (c >= '0' && c <= '9') {
            digits = digits * 10 + static_cast<std::uint64_t>(c - '0');
            if (digits >= kExactInDouble) return false;
            if (fraction) ++decimals;
        } else if (c == '.') {
            fraction = true;
        } else if (c == 'e' || c == 'E') {
            return IsFloatingType(columnType);
        }
    }
    const bool negative = value.find('-') != std::string::npos;
    return decimals <= 18 && !(negative && digits == 0);
}

TApplyStatement::TApplyStatement(char oper, const std::string& table, std::int32_t db, std::int32_t key)
    : FOper(oper), FTable(table), FDb(std::to_string(db)), FKey(std::to_string(key)), FDbValue(db), FKeyValue(key) {}

void TApplyStatement::SetMatching(const std::vector<std::string>& keyColumns) { FMatching = keyColumns; }

void TApplyStatement::Add(const std::string& field, const TValueForm& form) {
    FBindable = FBindable && form.Bindable;
    FTyped = FTyped || form.Typed;
    const bool first = FFirst;
    FFirst = false;
    if (FOper == 'D') return;
    const char* separator = first ? "" : ", ";
    // A value without a bound form stands written in among the marks.
    const std::string& marked = form.Bindable ? form.Marked : form.Literal;
    if (FOper == 'S') {
        // The block form: each mark becomes a parameter of the block, declared with its type.
        std::string block = form.Literal;
        if (form.Bindable) {
            block.clear();
            std::size_t mark = 0;
            for (char c : form.Marked) {
                if (c != '?') {
                    block += c;
                    continue;
                }
                const std::size_t n = 2 + FBound.size() + mark;  // after the identity's two
                const std::string& type = form.MarkTypes.at(mark++);
                FBlockParameters += ", " + BlockParameterName(n) + " " +
                                    (type.empty() ? "type of column " + FTable + "." + field : type) + " = ?";
                block += BlockParameter(n);
            }
        }
        FTakeOver.push_back({field, form.Literal, block});
    }
    if (FOper == 'I' || FOper == 'S') {
        FFields += separator + field;
        FLiteral += separator + form.Literal;
        FMarked += separator + marked;
    } else {
        FLiteral += separator + field + "=" + form.Literal;
        FMarked += separator + field + "=" + marked;
    }
    if (form.Bindable) FBound.insert(FBound.end(), form.Bound.begin(), form.Bound.end());
}

std::string TApplyStatement::Text(const std::string& values, const std::string& db, const std::string& key) const {
    if (FOper == 'I')
        return "insert into " + FTable + " (DD_REPL_DB, DD_REPL_KEY, " + FFields + ") values (" + db + "," + key + "," +
               values + ")";
    if (FOper == 'S') {
        return "update or insert into " + FTable + " (DD_REPL_DB, DD_REPL_KEY, " + FFields + ") values (" + db + "," +
               key + "," + values + ") matching (DD_REPL_DB, DD_REPL_KEY)";
    }
    if (FOper == 'U') return "update " + FTable + " set " + values + " where Dd_repl_db=" + db + " and Dd_Repl_Key=" + key;
    return "delete from " + FTable + " where Dd_Repl_Key=" + key + " and Dd_repl_db=" + db;
}

// A take-over matched by key: a block that first gives the receiver's row holding the
// identity under another key a new identity, then inserts or updates the row of the key.
// Written in, or (block) with its values as the block's parameters.
std::string TApplyStatement::TakeOverText(bool block) const {
    const std::string db = block ? BlockParameter(0) : FDb, key = block ? BlockParameter(1) : FKey;
    std::string values, matching, sameKey;
    for (const auto& v : FTakeOver) values += (values.empty() ? "" : ", ") + (block ? v.Block : v.Literal);
    for (const auto& column : FMatching) {
        matching += (matching.empty() ? "" : ", ") + column;
        for (const auto& v : FTakeOver)
            if (fib::UpperAscii(v.Field) == fib::UpperAscii(column)) {
                sameKey += std::string(sameKey.empty() ? "" : " and ") + column + "=" + (block ? v.Block : v.Literal);
                break;
            }
    }
    const std::string head = block ? "execute block (" + BlockParameterName(0) + " integer = ?, " +
                                         BlockParameterName(1) + " integer = ?" + FBlockParameters + ") as begin "
                                   : std::string("execute block as begin ");
    return head + "update " + FTable + " set DD_REPL_DB=gen_id(DD_ID_VALUE,0), DD_REPL_KEY=gen_id(DD_REPL_GEN_" + FTable +
           ",1) where DD_REPL_DB=" + db + " and DD_REPL_KEY=" + key + " and not (" + sameKey +
           "); update or insert into " + FTable + " (DD_REPL_DB, DD_REPL_KEY, " + FFields + ") values (" + db + "," + key +
           "," + values + ") matching (" + matching + "); end";
}

std::vector<TFIBVariant> StatementParameters(char oper, std::int32_t db, std::int32_t key,
                                             std::vector<TFIBVariant> values) {
    if (oper == 'D') return {std::int64_t{key}, std::int64_t{db}};
    if (oper == 'U') {
        values.emplace_back(std::int64_t{db});
        values.emplace_back(std::int64_t{key});
        return values;
    }
    values.insert(values.begin(), {std::int64_t{db}, std::int64_t{key}});
    return values;
}

std::vector<TFIBVariant> TApplyStatement::Parameters() const { return StatementParameters(FOper, FDbValue, FKeyValue, FBound); }

void TApplyStatement::Bind(TFIBQuery& q) const {
    int mark = 0;
    for (const auto& value : Parameters()) q.Param(mark++).SetValue(value);
}

}  // namespace apply
