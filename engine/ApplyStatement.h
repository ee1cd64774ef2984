#pragma once
// The statement that replays one temporary-log operation, built in two forms at once:
// with a parameter for every value, a text shared by every operation of the same table,
// kind and fields, prepared once per run and bound per row; and with the values written
// into the text, the form the server's messages about a failed row have always quoted,
// which also carries the rows whose values a parameter would not give exactly alike.
#include <cstdint>
#include <string>
#include <vector>

#include "fib/FIBVariant.h"

class TFIBQuery;

namespace apply {

// One value's expression in both forms.
struct TValueForm {
    std::string Literal;               // the value written in
    std::string Marked;                // the same with '?' marks
    std::vector<TFIBVariant> Bound;    // what the marks take, in order
    bool Bindable = true;              // false: only the written-in form gives the same row
    bool Typed = false;                // true: only the bound form carries it (no written-in form)
    // The SQL type of each mark, in order, for a statement that declares its parameters;
    // empty: the type of the value's column.
    std::vector<std::string> MarkTypes;
};

// An empty value: null.
TValueForm NullForm();
// A reference as the apply writes it: the referenced field of the row with identity (db, key)
// in the referenced table; db and key are whole numbers (written in as given, bound as their
// values).
TValueForm ReferenceForm(const std::string& refTable, const std::string& refField, const std::string& db,
                         const std::string& key);
// A plain number for a numeric column (rdb$field_type columnType), written in unquoted.
TValueForm NumberForm(const std::string& value, int columnType);
// Any other value, written in as a quoted literal that the server converts to the column's type.
TValueForm TextForm(const std::string& value);
// A value of the typed form (a text or blob of any length and bytes, or a double): always
// bound to a parameter of the column's own type, which the server fills exactly.
TValueForm TypedForm(const TFIBVariant& value);

// Whether the server stores the same value from the number text as a text parameter as
// from the text as a numeric literal, in a column of rdb$field_type columnType.
bool NumberBindsAsItsLiteral(const std::string& value, int columnType);
// Whether a text parameter carries the text as its literal would.
bool TextBindsAsItsLiteral(const std::string& value);

// What the marks of an operation's marked text take: the identity where its statement
// names it, and the values' marks (values) in their order.
std::vector<TFIBVariant> StatementParameters(char oper, std::int32_t db, std::int32_t key,
                                             std::vector<TFIBVariant> values);

class TApplyStatement {
public:
    // An insert ('I'), update ('U') or delete ('D') of the row (db, key) of table, or a
    // take-over ('S'): the row found by the matching columns (by default its identity)
    // takes the identity and the values, and without such a row they are inserted.
    TApplyStatement(char oper, const std::string& table, std::int32_t db, std::int32_t key);
    // A take-over finds its row by these key columns (all added as values) instead of
    // its identity. Another row that holds the identity then gives it up for one of the
    // receiver's own, so that rows numbered differently on the two sides can trade
    // identities; such a statement is a block whose parameters take the values.
    void SetMatching(const std::vector<std::string>& keyColumns);
    // The next value, of column field; a delete takes none into its text.
    void Add(const std::string& field, const TValueForm& form);

    // Both texts, complete.
    std::string LiteralText() const { return ByKey() ? TakeOverText(false) : Text(FLiteral, FDb, FKey); }
    std::string MarkedText() const { return ByKey() ? TakeOverText(true) : Text(FMarked, "?", "?"); }
    // False when a value has no parameter form that gives the same row. A statement with a
    // typed value is always run bound: its other values that have no such form are written
    // into the marked text.
    bool Bindable() const { return FBindable || FTyped; }
    // True when a value has only the bound form: the written-in text cannot be run.
    bool HasTyped() const { return FTyped; }
    // True when every value has its mark: the marked text holds no value written in.
    bool AllBound() const { return FBindable; }
    // What the marks of the marked text take, in their order.
    std::vector<TFIBVariant> Parameters() const;
    // Sets the parameters of the prepared marked text, in the order of its marks.
    void Bind(TFIBQuery& q) const;

private:
    // One value of a take-over: its field and its expression in the written-in form and
    // in the block form (the marks turned into the block's parameters).
    struct TTakeOverValue {
        std::string Field, Literal, Block;
    };
    std::string Text(const std::string& values, const std::string& db, const std::string& key) const;
    std::string TakeOverText(bool block) const;
    bool ByKey() const { return FOper == 'S' && !FMatching.empty(); }

    char FOper;
    std::string FTable, FDb, FKey;
    std::int32_t FDbValue, FKeyValue;
    bool FFirst = true;
    std::string FFields;             // insert: the column list after the identity
    std::string FLiteral, FMarked;   // insert: the values after the identity; update: the assignments
    std::vector<TFIBVariant> FBound; // the values' marks, in order
    bool FBindable = true;
    bool FTyped = false;
    std::vector<std::string> FMatching;  // key columns; empty: the identity
    std::vector<TTakeOverValue> FTakeOver;
    std::string FBlockParameters;        // the block's parameters after the identity's
};

}  // namespace apply
