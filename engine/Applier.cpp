#include "engine/Applier.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <set>
#include <stdexcept>

#include "engine/ApplyStatement.h"
#include "engine/FailureMessage.h"
#include "engine/Replicator.h"
#include "engine/SlotSql.h"
#include "engine/SqlText.h"
#include "fib/FIBError.h"

namespace apply {

namespace {

// Column types (rdb$field_type) whose values are written as plain numbers.
bool IsNumericType(int type) {
    static const std::set<int> numeric = {7, 8, 16, 10, 27, 11};  // smallint, integer, int64, float, double, d_float
    return numeric.count(type) != 0;
}

constexpr std::size_t kMaxErrorMessage = 1024;

// A reason why an operation cannot be built into a statement; it is marked with it.
struct TUnbuildableRow : EFIBError {
    using EFIBError::EFIBError;
};

// "(db,key)" as the capture triggers write a reference: db and key must be whole numbers.
void SplitReference(const std::string& value, const std::string& field, std::string& db, std::string& key) {
    const std::string text = fib::Trim(value);
    const auto comma = text.find(',');
    if (text.size() >= 2 && comma != std::string::npos) {
        db = text.substr(1, comma - 1);
        key = text.substr(comma + 1, text.size() - comma - 2);
    }
    auto isWhole = [](const std::string& s) {
        return !s.empty() && s.find_first_not_of("0123456789", s[0] == '-' ? 1 : 0) == std::string::npos &&
               s != "-";
    };
    if (text.size() < 2 || text.front() != '(' || text.back() != ')' || comma == std::string::npos ||
        !isWhole(db) || !isWhole(key))
        throw TUnbuildableRow("Field " + field + ": \"" + value + "\" is not a row identity (db,key)");
}

// A whole number of a reference as a row-identity part; one beyond 32 bits names no row.
std::int32_t ToInt32(const std::string& number, const std::string& field) {
    const long long value = std::strtoll(number.c_str(), nullptr, 10);
    if (number.size() > 11 || value < INT32_MIN || value > INT32_MAX)
        throw TUnbuildableRow("Field " + field + ": " + number + " is out of range for a row identity");
    return static_cast<std::int32_t>(value);
}

// Statements of one run prepared once, by text. A text the server refuses to prepare is
// remembered as such. Past a bound the statements are dropped and prepared afresh, so
// that tables updated in many different column sets do not pile up server statements.
class TPreparedStatements {
public:
    TPreparedStatements(TFIBDatabase* db, TFIBTransaction* tr) : FDatabase(db), FTransaction(tr) {}

    // The statement prepared from text, or nullptr when the server refuses it.
    TFIBQuery* Get(const std::string& text) {
        const auto found = FStatements.find(text);
        if (found != FStatements.end()) return found->second.get();
        if (FStatements.size() >= kMostStatements) FStatements.clear();
        auto q = std::make_unique<TFIBQuery>(FDatabase, FTransaction);
        q->SetSQL(text);
        try {
            q->Prepare();
        } catch (const EFIBInterBaseError&) {
            q.reset();
        }
        return FStatements.emplace(text, std::move(q)).first->second.get();
    }

private:
    static constexpr std::size_t kMostStatements = 256;
    TFIBDatabase* FDatabase;
    TFIBTransaction* FTransaction;
    std::map<std::string, std::unique_ptr<TFIBQuery>> FStatements;
};

// The failure of a statement in the form its values reached the server in: a conversion
// (or, with a parameter, its text's length) is what the two forms report differently.
bool DependsOnValueForm(const EFIBInterBaseError& e) {
    static const std::set<long> codes = {isc_arith_except, isc_convert_error, isc_transliteration_failed,
                                         isc_malformed_string, isc_dsql_error};
    return codes.count(e.IBErrorCode) != 0;
}

std::string FailureText(const EFIBInterBaseError& e) {
    const std::string text = e.what();
    return text.empty() ? "error " + std::to_string(e.SQLCode) : text;
}

}  // namespace

// Runs the operations' statements. A statement and the deletion of its temporary-log row
// stand or fall together: when the deletion fails, the statement is undone too, so the
// row marked for the next run has not half taken effect already.
class TRowRunner {
public:
    explicit TRowRunner(TReplicator& r)
        : FWork(r.WorkQuery()), FPrepared(r.WorkDB(), r.Tran()), FSavepoint(r.WorkDB(), r.Tran()),
          FUndo(r.WorkDB(), r.Tran()), FDelete(r.WorkDB(), r.Tran()), FMark(r.WorkDB(), r.Tran()) {
        FSavepoint.SetSQL("savepoint DD_APPLY_ROW");
        FUndo.SetSQL("rollback to savepoint DD_APPLY_ROW");
        FDelete.SetSQL("delete from dd_tmp_log where (id=:Id) and (dd_repl_db=:DbId) and (sender_db=:Sender)");
        FMark.SetSQL("update dd_tmp_log set not_COMPLETE=:Mark, ERR_MESSAGE=:Message where (id=:Id) and "
                     "(dd_repl_db=:DbId) and (sender_db=:Sender)");
    }

    // Applies the operation and deletes its temporary-log row; the failure text, empty when it applied.
    std::string Apply(const TApplyStatement& s, char oper, const TOperation& op) {
        FOp = &op;
        if (s.Bindable()) {
            if (TFIBQuery* q = FPrepared.Get(s.MarkedText())) {
                const TOutcome bound = Attempt(oper, [&]() -> TFIBQuery& {
                    s.Bind(*q);
                    q->ExecQuery();
                    return *q;
                });
                if (!bound.ValueFormMatters || s.HasTyped()) return bound.Failure;
            } else if (s.HasTyped()) {
                // Refused by the server; preparing it again gives its message.
                return Attempt(oper, [&]() -> TFIBQuery& {
                           slotsql::Set(FWork, s.MarkedText());
                           s.Bind(FWork);
                           FWork.ExecQuery();
                           return FWork;
                       }).Failure;
            }
        }
        return Attempt(oper, [&]() -> TFIBQuery& {
                   slotsql::Run(FWork, s.LiteralText());
                   return FWork;
               }).Failure;
    }

    void Mark(const TOperation& op, const std::string& message, int mark) {
        FMark.ParamByName("Mark").SetAsInteger(mark);
        FMark.ParamByName("Message").SetAsString(message);
        SetKey(FMark, op);
        FMark.ExecQuery();
    }

    // Deletes the operation's temporary-log row: there is nothing to apply, or the receiver keeps its row.
    void Forget(const TOperation& op) {
        if (!op.Logged) return;
        SetKey(FDelete, op);
        FDelete.ExecQuery();
    }

private:
    struct TOutcome {
        std::string Failure;
        bool ValueFormMatters = false;
    };

    static void SetKey(TFIBQuery& q, const TOperation& op) {
        q.ParamByName("Id").SetAsInteger(op.Id);
        q.ParamByName("DbId").SetAsInteger(op.Db);
        q.ParamByName("Sender").SetAsInteger(op.Sender);
    }

    TOutcome Attempt(char oper, const std::function<TFIBQuery&()>& run) {
        FSavepoint.ExecQuery();
        try {
            TFIBQuery& statement = run();
            // An update or delete that finds no row changed nothing: the row stays
            // for the operator and the next run instead of being dropped unseen.
            const bool missed = oper != 'I' && oper != 'S' && statement.RowsAffected() == 0;
            statement.Close();
            if (missed) {
                FUndo.ExecQuery();
                return {"no row with DD_REPL_DB=" + std::to_string(FOp->Db) + " and DD_REPL_KEY=" +
                        std::to_string(FOp->Key)};
            }
        } catch (const EFIBInterBaseError& e) {
            FWork.Close();
            FUndo.ExecQuery();
            return {FailureText(e), DependsOnValueForm(e)};
        }
        try {
            Forget(*FOp);
        } catch (const EFIBInterBaseError& e) {
            FUndo.ExecQuery();
            return {FailureText(e)};
        }
        return {};
    }

    TFIBQuery& FWork;
    TPreparedStatements FPrepared;
    TFIBQuery FSavepoint, FUndo, FDelete, FMark;
    const TOperation* FOp = nullptr;
};

TColumns::TColumns(TReplicator& r) : FR(r) {
    slotsql::Set(r.FieldsQuery(),
               "select * from dd_fields f, dd_tables t where (t.Name = :tableName) and (f.Table_Id = t.Id) and "
               "(f.Name = :FieldName)");
}

// Read once per run: they cannot change while the run holds its transaction.
const TColumns::TInfo& TColumns::Get(const std::string& table, const std::string& field) {
    auto& known = FInfo[table];
    const auto found = known.find(field);
    if (found != known.end()) return found->second;
    TInfo info;
    TFIBQuery& fields = FR.FieldsQuery();
    fields.Close();
    fields.ParamByName("TableName").SetAsString(table);
    fields.ParamByName("FieldName").SetAsString(field);
    fields.ExecQuery();
    if (!fields.Eof()) {
        info.RefTable = fib::Trim(fields.FieldByName("REF_TABLE_NAME").AsString());
        info.RefField = fib::Trim(fields.FieldByName("REF_FIELD_NAME").AsString());
    }
    fields.Close();
    TFIBQuery& work = FR.WorkQuery();
    slotsql::Run(work,
               "select rdb$field_type from rdb$fields f, rdb$relation_fields rf where f.rdb$field_name "
               "= rf.rdb$field_source and rf.rdb$field_name=" +
                   fib::DoubleQuoted(field) + " and rf.rdb$relation_name=" + fib::DoubleQuoted(table));
    info.Known = !work.Eof();
    info.Type = info.Known ? work.FieldByName("RDB$FIELD_TYPE").AsInteger() : 0;
    work.Close();
    return known.emplace(field, info).first->second;
}

void TFailedRows::Add(const TOperation& op) {
    FRows.emplace(TRow{fib::UpperAscii(op.Table), op.Db, op.Key}, op.Id);
    FSenderRows.emplace(TSenderRow{fib::UpperAscii(op.Table), op.Db, op.Key, op.Sender}, op.Id);
}

void TFailedRows::RequireSenderRowClear(const TOperation& op) const {
    if (FSenderRows.empty()) return;
    const auto failed = FSenderRows.find(TSenderRow{fib::UpperAscii(op.Table), op.Db, op.Key, op.Sender});
    if (failed != FSenderRows.end())
        throw TUnbuildableRow("waits for operation " + std::to_string(failed->second) + " on the same row, which failed");
}

void TFailedRows::RequireReferenceClear(const std::string& table, std::int32_t db, std::int32_t key,
                                       const std::string& value, const std::string& field) const {
    if (FRows.empty()) return;
    const auto failed = FRows.find(TRow{fib::UpperAscii(table), db, key});
    if (failed != FRows.end())
        throw TUnbuildableRow("waits for operation " + std::to_string(failed->second) + " on the row " + value + " of " +
                              table + " that " + field + " refers to, which failed");
}

struct TApplier::TPlan {
    std::unique_ptr<TApplyStatement> Statement;  // null: the rule keeps the operation from running
    std::string Failure;                         // why it cannot run
    conflicts::TCheck Check;
    TConflictRule Rule = TConflictRule::SenderWins;
    bool NothingToWrite = false;  // an update whose values are all as they were
};

TApplier::TApplier(TReplicator& r, TConflictRule rule)
    : FR(r), FBook(r, rule), FColumns(r), FRows(std::make_unique<TRowRunner>(r)) {}

TApplier::~TApplier() = default;

// The form a value takes to its column (of info), after the checks that refuse it (a
// reference that is no row identity or whose row failed); refDb and refKey get a
// reference's parts. A typed value comes as typed (a reference's text is taken as in the
// plain form).
TValueKind TApplier::KindOf(const conflicts::TOpValue& v, const TColumns::TInfo& info, std::string& refDb,
                            std::string& refKey) const {
    const std::string& field = v.Field;
    const std::string& value = valueform::PlainText(v.NewValue);
    const bool typed = v.NewValue.Kind == valueform::TValue::TKind::Double ||
                       (v.NewValue.Kind == valueform::TValue::TKind::Bytes && v.NewTyped);
    if (value.empty() && !typed) return TValueKind::Null;
    if (!info.RefTable.empty()) {
        if (!sqltext::IsPlainIdentifier(info.RefTable) || !sqltext::IsPlainIdentifier(info.RefField))
            throw TUnbuildableRow("Field " + field + ": the configured reference " + info.RefTable + "." +
                                  info.RefField + " is not a valid name");
        SplitReference(value, field, refDb, refKey);
        FFailed.RequireReferenceClear(info.RefTable, ToInt32(refDb, field), ToInt32(refKey, field), value, field);
        return TValueKind::Reference;
    }
    if (typed) return TValueKind::Typed;
    // Text, date and every other type, and a number that is not plain: a quoted literal
    // that the server converts to the column's type.
    if (info.Known && IsNumericType(info.Type) && sqltext::IsNumberText(value)) return TValueKind::Number;
    return TValueKind::Text;
}

namespace {

TFIBVariant TypedValue(const conflicts::TOpValue& v) {
    if (v.NewValue.Kind == valueform::TValue::TKind::Bytes) return v.NewValue.Bytes;
    if (v.NewValue.Kind == valueform::TValue::TKind::Double) return v.NewValue.Number;
    return std::monostate{};
}

// What the marks of a value's form take, added to marks; false when the form has no mark
// that gives the same row (the value must be written in).
bool MarkValues(TValueKind kind, const conflicts::TOpValue& v, const TColumns::TInfo& info, const std::string& refDb,
                const std::string& refKey, std::vector<TFIBVariant>& marks) {
    const std::string& value = valueform::PlainText(v.NewValue);
    switch (kind) {
    case TValueKind::Null: marks.emplace_back(std::monostate{}); return true;
    case TValueKind::Reference:
        marks.emplace_back(std::int64_t{std::strtoll(refDb.c_str(), nullptr, 10)});
        marks.emplace_back(std::int64_t{std::strtoll(refKey.c_str(), nullptr, 10)});
        return true;
    case TValueKind::Typed: marks.push_back(TypedValue(v)); return true;
    case TValueKind::Number:
        if (!NumberBindsAsItsLiteral(value, info.Type)) return false;
        marks.emplace_back(value);
        return true;
    case TValueKind::Text:
        if (!TextBindsAsItsLiteral(value)) return false;
        marks.emplace_back(value);
        return true;
    }
    return false;
}

// Equal lists of values, a double's bits included (a NaN equals itself).
bool SameValues(const std::vector<TFIBVariant>& a, const std::vector<TFIBVariant>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const TFIBVariant& x, const TFIBVariant& y) {
        if (!std::holds_alternative<double>(x) || !std::holds_alternative<double>(y)) return x == y;
        return std::memcmp(&std::get<double>(x), &std::get<double>(y), sizeof(double)) == 0;
    });
}

}  // namespace

// A value into the statement, in the form its column takes.
void TApplier::AddValue(TApplyStatement& statement, const std::string& table, const conflicts::TOpValue& v) {
    if (!sqltext::IsPlainIdentifier(v.Field)) throw TUnbuildableRow("\"" + v.Field + "\" is not a valid field name");
    const TColumns::TInfo& info = FColumns.Get(table, v.Field);
    std::string refDb, refKey;
    const TValueKind kind = KindOf(v, info, refDb, refKey);
    const std::string& value = valueform::PlainText(v.NewValue);
    switch (kind) {
    case TValueKind::Null: return statement.Add(v.Field, NullForm());
    case TValueKind::Reference: return statement.Add(v.Field, ReferenceForm(info.RefTable, info.RefField, refDb, refKey));
    case TValueKind::Typed: return statement.Add(v.Field, TypedForm(TypedValue(v)));
    case TValueKind::Number: return statement.Add(v.Field, NumberForm(value, info.Type));
    case TValueKind::Text: return statement.Add(v.Field, TextForm(value));
    }
}

// Checks the operation for a conflict and, unless its rule keeps it from running, builds
// its statement. An update writes only the columns it changed; one that carries no old
// value at all (a file made elsewhere) writes every value, as it always did.
TApplier::TPlan TApplier::Plan(TOperation& op) {
    TPlan plan;
    const bool withOldValues = WithOldValues(op);
    try {
        FFailed.RequireSenderRowClear(op);
        if (op.Oper != "I" && op.Oper != "U" && op.Oper != "D" && op.Oper != "S")
            throw TUnbuildableRow("Unknown operation \"" + op.Oper + "\": only I, U, D and S can be applied");
        if (!sqltext::IsPlainIdentifier(op.Table)) throw TUnbuildableRow("\"" + op.Table + "\" is not a valid table name");
        for (auto& v : op.Values) {
            if (!sqltext::IsPlainIdentifier(v.Field)) continue;  // refused below, when the statement is built
            const TColumns::TInfo& info = FColumns.Get(op.Table, v.Field);
            v.RefTable = info.RefTable;
            v.RefField = info.RefField;
        }
        // A take-over inserts or takes the row over by design: never a conflict.
        if (op.Oper != "S") plan.Check = FBook.Check(op.Oper[0], op.Table, op.Db, op.Key, op.Values, withOldValues);
        const char* kind = plan.Check.Kind;
        if (kind) plan.Rule = FBook.RuleFor(op.Sender, op.Table);
        if (kind && plan.Rule != TConflictRule::SenderWins) return plan;
        // The sender wins over a row that is there already by writing its values into it.
        const char statementOper = kind == conflicts::kExists ? 'U' : op.Oper[0];
        plan.Statement = std::make_unique<TApplyStatement>(statementOper, op.Table, op.Db, op.Key);
        bool any = false;
        std::set<std::string> fields;  // upper case
        for (const auto& v : op.Values) {
            fields.insert(fib::UpperAscii(v.Field));
            if (withOldValues && !v.Changed) continue;
            AddValue(*plan.Statement, op.Table, v);
            any = true;
        }
        plan.NothingToWrite = statementOper == 'U' && !any && plan.Check.Checked && plan.Check.RowFound;
        // A take-over finds a row of the same key when the key travels with it, so that a
        // row the receiver holds under another identity takes the sender's.
        if (op.Oper == "S") {
            const std::string upper = fib::UpperAscii(op.Table);
            auto rowKey = FTableKeys.find(upper);
            if (rowKey == FTableKeys.end())
                rowKey = FTableKeys.emplace(upper, rowkey::ReadRowKey(FR.WorkDB(), FR.Tran(), upper)).first;
            const auto& keyColumns = rowKey->second.Columns;
            if (!keyColumns.empty() && std::all_of(keyColumns.begin(), keyColumns.end(), [&](const std::string& c) {
                    return fields.count(fib::UpperAscii(c)) != 0;
                }))
                plan.Statement->SetMatching(keyColumns);
        }
    } catch (const TUnbuildableRow& e) {
        FR.FieldsQuery().Close();
        plan.Statement.reset();
        plan.Failure = e.what();
    }
    return plan;
}

bool TApplier::WithOldValues(const TOperation& op) {
    if (op.Oper != "U") return false;
    for (const auto& v : op.Values)
        if (!v.Old.empty() || v.OldTyped) return true;
    return false;
}

std::optional<TUnchecked> TApplier::Unchecked(TOperation& op, bool withBytes) {
    if ((op.Oper != "I" && op.Oper != "U" && op.Oper != "D") || !sqltext::IsPlainIdentifier(op.Table))
        return std::nullopt;
    const bool withOldValues = WithOldValues(op);
    try {
        FFailed.RequireSenderRowClear(op);
        TUnchecked u;
        u.Shape.append(op.Table).append(withOldValues ? " *" : " ").append(op.Oper);
        std::vector<TFIBVariant> marks;
        marks.reserve(op.Values.size() + 2);
        bool any = false;
        for (auto& v : op.Values) {
            if (!sqltext::IsPlainIdentifier(v.Field)) return std::nullopt;
            const TColumns::TInfo& info = FColumns.Get(op.Table, v.Field);
            v.RefTable = info.RefTable;
            v.RefField = info.RefField;
            if (withOldValues && !v.Changed) continue;
            // The batch compares an old value as its text, or a double as a number; a typed
            // text or blob, and a zero (whose sign a number does not tell), are compared
            // exactly alone.
            if (withOldValues && v.OldTyped &&
                !(v.OldValue.Kind == valueform::TValue::TKind::Double && v.OldValue.Number != 0))
                return std::nullopt;
            if (!withBytes && v.NewTyped && v.NewValue.Kind == valueform::TValue::TKind::Bytes) return std::nullopt;
            std::string refDb, refKey;
            const TValueKind kind = KindOf(v, info, refDb, refKey);
            if (!MarkValues(kind, v, info, refDb, refKey, marks)) return std::nullopt;
            u.Shape.append(" ").append(v.Field).push_back(static_cast<char>(kind));
            if (withOldValues && v.OldTyped) u.Shape.push_back('#');
            any = true;
        }
        if (op.Oper == "U" && !any) return std::nullopt;
        u.Parameters = StatementParameters(op.Oper[0], op.Db, op.Key, std::move(marks));
        u.Text = &MarkedTextOf(op, u, withOldValues);
        return u;
    } catch (const TUnbuildableRow&) {
        FR.FieldsQuery().Close();
        return std::nullopt;
    }
}

// The marked text of the operation's shape: built the first time through the statement
// builder, whose parameters must be those the shape gave (one logic decides both).
const std::string& TApplier::MarkedTextOf(const TOperation& op, const TUnchecked& u, bool withOldValues) {
    const auto found = FShapes.find(u.Shape);
    if (found != FShapes.end()) return found->second;
    TApplyStatement statement(op.Oper[0], op.Table, op.Db, op.Key);
    for (const auto& v : op.Values)
        if (!withOldValues || v.Changed) AddValue(statement, op.Table, v);
    if (!statement.AllBound() || !SameValues(statement.Parameters(), u.Parameters))
        throw std::logic_error("The statement of operation " + std::to_string(op.Id) + " does not bind as its shape " +
                               u.Shape);
    if (FShapes.size() >= kMostShapes) FShapes.clear();
    return FShapes.emplace(u.Shape, statement.MarkedText()).first->second;
}

std::string TApplier::HeldMessage(const TPlan& plan, const TOperation& op, std::int32_t conflict) const {
    const char* kind = plan.Check.Kind;
    std::string why = kind == conflicts::kExists    ? "the receiver already has this row"
                      : kind == conflicts::kMissing ? "the receiver has no such row"
                                                    : "the receiver changed";
    if (kind == conflicts::kChanged)
        for (const std::size_t i : plan.Check.Changed) why += " " + op.Values[i].Field;
    return "held for the operator (conflict " + std::to_string(conflict) + "): " + why;
}

TResult TApplier::Apply(TOperation& op) {
    TJobCounts& counts = FR.JobCounts();
    TPlan plan = Plan(op);
    const conflicts::TOpKey key{op.Sender, op.Id, op.Db};
    const char* kind = plan.Check.Kind;
    const char oper = op.Oper.empty() ? 0 : op.Oper[0];
    std::string failure = plan.Failure, held;
    bool applied = false;
    if (failure.empty() && kind && plan.Rule == TConflictRule::ReceiverWins) {
        FBook.Record(key, op.Table, oper, op.Key, kind, plan.Rule, conflicts::kReceiverKept, op.Values, plan.Check);
        FRows->Forget(op);
        ++counts.ReceiverKept;
    } else if (failure.empty() && kind && plan.Rule == TConflictRule::Hold) {
        held = HeldMessage(plan, op,
                           FBook.Record(key, op.Table, oper, op.Key, kind, plan.Rule, conflicts::kHeld, op.Values,
                                        plan.Check));
        ++counts.Held;
    } else if (failure.empty()) {
        if (plan.NothingToWrite)
            FRows->Forget(op);
        else
            failure = FRows->Apply(*plan.Statement, kind == conflicts::kExists ? 'U' : oper, op);
        applied = failure.empty();
    }
    if (applied && kind && kind != conflicts::kMissing) {
        FBook.Record(key, op.Table, oper, op.Key, kind, plan.Rule,
                     op.WasHeld ? conflicts::kApplied : conflicts::kSenderWon, op.Values, plan.Check);
        ++counts.SenderWon;
    } else if (applied && op.WasHeld) {
        FBook.Settle(key, conflicts::kApplied);
    }
    if (failure.empty() && held.empty()) {
        if (applied) ++counts.Written;
        return {};
    }
    FFailed.Add(op);
    if (!failure.empty()) ++counts.Failed;
    std::string message = failure::RowPrefix(op.Table, op.Db, op.Key) + fib::Trim(failure.empty() ? held : failure);
    std::replace(message.begin(), message.end(), '"', ' ');
    if (message.size() > kMaxErrorMessage) message.resize(kMaxErrorMessage);
    return {message, failure.empty() ? conflicts::kHeldMark : 1};
}

void TApplier::Mark(const TOperation& op, const TResult& result) { FRows->Mark(op, result.Message, result.Mark); }

}  // namespace apply
