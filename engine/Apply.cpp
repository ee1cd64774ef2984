// Import, second stage: every temporary-log row replayed into its table while the
// replay mark on the apply's own transaction keeps its triggers from capturing the
// replay (other connections keep capturing); applied rows are deleted, failed ones marked.
// Each row's statement binds its values to a statement prepared once per distinct text;
// a row that fails where the form of its values matters is run once more with its values
// written in, and that run decides the row's outcome and message.
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <tuple>

#include "engine/ApplyStatement.h"
#include "engine/Conflicts.h"
#include "engine/FailureMessage.h"
#include "engine/LogCursor.h"
#include "engine/Replicator.h"
#include "engine/RowKey.h"
#include "engine/SchemaObjects.h"
#include "engine/Senders.h"
#include "engine/SlotSql.h"
#include "engine/SqlText.h"
#include "engine/ValueForm.h"
#include "fib/FIBError.h"

namespace {

// Column types (rdb$field_type) whose values are written as plain numbers.
bool IsNumericType(int type) {
    static const std::set<int> numeric = {7, 8, 16, 10, 27, 11};  // smallint, integer, int64, float, double, d_float
    return numeric.count(type) != 0;
}

constexpr std::size_t kMaxErrorMessage = 1024;

// A row named by its table (upper case) and row identity.
using TRowIdentity = std::tuple<std::string, std::int32_t, std::int32_t>;
// The same row as one sender's operations name it.
using TSenderRow = std::tuple<std::string, std::int32_t, std::int32_t, std::int32_t>;

struct TColumnInfo {
    std::string RefTable, RefField;  // trimmed; empty for a column without reference
    bool Known = false;              // the catalog has the column
    int Type = 0;                    // its rdb$field_type
};

// A reason why a row cannot be built into a statement; the row is marked with it.
struct TUnbuildableRow : EFIBError {
    using EFIBError::EFIBError;
};

// "(db,key)" as the capture triggers write a reference: db and key must be whole numbers.
void SplitReference(const std::string& value, const std::string& field, std::string& db, std::string& key) {
    const std::string text = Trim(value);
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

// Runs the rows of one apply. A row's statement and the deletion of its temporary-log row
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

    // The operation that the next calls concern: its sender.
    void SetSender(std::int32_t sender) {
        FDelete.ParamByName("Sender").SetAsInteger(sender);
        FMark.ParamByName("Sender").SetAsInteger(sender);
    }

    // Applies the row and deletes its temporary-log row; the failure text, empty when it applied.
    std::string Apply(const apply::TApplyStatement& s, char oper, std::int32_t id, std::int32_t db, std::int32_t key) {
        if (s.Bindable()) {
            if (TFIBQuery* q = FPrepared.Get(s.MarkedText())) {
                const TOutcome bound = Attempt(oper, id, db, key, [&]() -> TFIBQuery& {
                    s.Bind(*q);
                    q->ExecQuery();
                    return *q;
                });
                if (!bound.ValueFormMatters || s.HasTyped()) return bound.Failure;
            } else if (s.HasTyped()) {
                // Refused by the server; preparing it again gives its message.
                return Attempt(oper, id, db, key, [&]() -> TFIBQuery& {
                           SetSlotSQL(FWork, s.MarkedText());
                           s.Bind(FWork);
                           FWork.ExecQuery();
                           return FWork;
                       }).Failure;
            }
        }
        return Attempt(oper, id, db, key, [&]() -> TFIBQuery& {
                   RunSlotSQL(FWork, s.LiteralText());
                   return FWork;
               }).Failure;
    }

    void MarkFailed(std::int32_t id, std::int32_t db, const std::string& message, int mark = 1) {
        FMark.ParamByName("Mark").SetAsInteger(mark);
        FMark.ParamByName("Message").SetAsString(message);
        FMark.ParamByName("Id").SetAsInteger(id);
        FMark.ParamByName("DbId").SetAsInteger(db);
        FMark.ExecQuery();
    }

    // Deletes the operation's temporary-log row: there is nothing to apply, or the receiver keeps its row.
    void Forget(std::int32_t id, std::int32_t db) {
        FDelete.ParamByName("Id").SetAsInteger(id);
        FDelete.ParamByName("DbId").SetAsInteger(db);
        FDelete.ExecQuery();
    }

private:
    struct TOutcome {
        std::string Failure;
        bool ValueFormMatters = false;
    };

    TOutcome Attempt(char oper, std::int32_t id, std::int32_t db, std::int32_t key,
                     const std::function<TFIBQuery&()>& run) {
        FSavepoint.ExecQuery();
        try {
            TFIBQuery& statement = run();
            // An update or delete that finds no row changed nothing: the row stays
            // for the operator and the next run instead of being dropped unseen.
            const bool missed = oper != 'I' && oper != 'S' && statement.RowsAffected() == 0;
            statement.Close();
            if (missed) {
                FUndo.ExecQuery();
                return {"no row with DD_REPL_DB=" + std::to_string(db) + " and DD_REPL_KEY=" + std::to_string(key)};
            }
        } catch (const EFIBInterBaseError& e) {
            FWork.Close();
            FUndo.ExecQuery();
            return {FailureText(e), DependsOnValueForm(e)};
        }
        try {
            FDelete.ParamByName("Id").SetAsInteger(id);
            FDelete.ParamByName("DbId").SetAsInteger(db);
            FDelete.ExecQuery();
        } catch (const EFIBInterBaseError& e) {
            FUndo.ExecQuery();
            return {FailureText(e)};
        }
        return {};
    }

    TFIBQuery& FWork;
    TPreparedStatements FPrepared;
    TFIBQuery FSavepoint, FUndo, FDelete, FMark;
};

}  // namespace

bool TReplicator::ReplicateData() {
    StartJob(TJobOperation::ReplicateData);
    TJobCounts& counts = JobCounts();
    bool replayMarked = false;
    try {
        CheckWorkSide();
        CheckConfigSide();
        preparation::RequireCurrent(*this);
        preparation::SetReplayMark(*this, true);
        replayMarked = true;

        BringLogsToCurrentForm(*this);
        conflicts::TConflictBook book(*this, FOnlyOperation.Set ? FOnlyOperation.Rule : OnConflict);
        const std::string only =
            FOnlyOperation.Set ? " where (l.ID = " + std::to_string(FOnlyOperation.Id) + ") and (l.DD_REPL_DB = " +
                                     std::to_string(FOnlyOperation.Db) + ") and (l.SENDER_DB = " +
                                     std::to_string(FOnlyOperation.Sender) + ")"
                               : std::string();

        RunSlotSQL(LogQuery(), "select count(l.id) from dd_tmp_log l" + only);
        const std::int32_t total = LogQuery().FieldByName("COUNT").AsInteger();
        LogQuery().Close();

        // Operations in the order they were captured, failed ones among the new ones, so
        // that changes to one row are applied in their order; each with its values, read
        // in the same pass in the order they were stored.
        // A temporary log prepared before the typed value columns existed has only the texts.
        const bool typedColumns = valueform::HasTypedColumns(*this, "DD_TMP_LOG_VALUES");
        SetSlotSQL(LogQuery(),
                   std::string("select l.ID, l.DD_REPL_DB, l.DD_REPL_KEY, l.TABLE_NAME, l.OPER, l.SENDER_DB, l.NOT_COMPLETE, ") +
                   "v.FIELD_NAME, v.NEW_VALUE, v.OLD_VALUE" +
                       std::string(typedColumns ? ", v.NEW_BLOB, v.NEW_DOUBLE, v.OLD_BLOB, v.OLD_DOUBLE" : "") +
                       " from dd_tmp_log l left join dd_tmp_log_values v on "
                   "(v.DD_LOG_ID = l.ID) and (v.DD_REPL_DB = l.DD_REPL_DB) and (v.SENDER_DB = l.SENDER_DB)" +
                       only + " order by l.ID, l.DD_REPL_DB, l.SENDER_DB");
        SetSlotSQL(FieldsQuery(),
                   "select * from dd_fields f, dd_tables t where (t.Name = :tableName) and (f.Table_Id = t.Id) and "
                   "(f.Name = :FieldName)");

        // A column's reference and type, read once per run from the configuration
        // and the catalog; they cannot change while the run holds its transaction.
        auto ReadColumn = [this](const std::string& table, const std::string& field) {
            TColumnInfo info;
            FieldsQuery().Close();
            FieldsQuery().ParamByName("TableName").SetAsString(table);
            FieldsQuery().ParamByName("FieldName").SetAsString(field);
            FieldsQuery().ExecQuery();
            if (!FieldsQuery().Eof()) {
                info.RefTable = Trim(FieldsQuery().FieldByName("REF_TABLE_NAME").AsString());
                info.RefField = Trim(FieldsQuery().FieldByName("REF_FIELD_NAME").AsString());
            }
            FieldsQuery().Close();
            RunSlotSQL(WorkQuery(),
                       "select rdb$field_type from rdb$fields f, rdb$relation_fields rf where f.rdb$field_name "
                       "= rf.rdb$field_source and rf.rdb$field_name=" +
                           DoubleQuoted(field) + " and rf.rdb$relation_name=" + DoubleQuoted(table));
            info.Known = !WorkQuery().Eof();
            info.Type = info.Known ? WorkQuery().FieldByName("RDB$FIELD_TYPE").AsInteger() : 0;
            WorkQuery().Close();
            return info;
        };
        std::map<std::pair<std::string, std::string>, TColumnInfo> columns;
        std::map<std::string, rowkey::TRowKey> tableKeys;  // of the tables that take rows over

        // Rows whose operation failed (or was held) in this run, by identity, with that
        // operation's id: later operations of the same sender on such a row, and operations
        // of any sender referring to it, wait behind it.
        std::map<TRowIdentity, std::int32_t> failedRows;
        std::map<TSenderRow, std::int32_t> failedSenderRows;
        auto Waits = [](const auto& rows, const auto& row, const std::string& what) {
            const auto failed = rows.find(row);
            if (failed != rows.end())
                throw TUnbuildableRow("waits for operation " + std::to_string(failed->second) + " on " + what +
                                      ", which failed");
        };
        auto WaitFor = [&](const TRowIdentity& row, const std::string& what) { Waits(failedRows, row, what); };

        // A value into the statement, in the form its column takes.
        // A typed value comes as typed (a reference's text is taken as in the plain form).
        auto AddValue = [&](apply::TApplyStatement& statement, const std::string& table, const std::string& field,
                            const std::string& value, const TFIBVariant* typed) {
            if (!IsPlainIdentifier(field)) throw TUnbuildableRow("\"" + field + "\" is not a valid field name");
            // The row identity comes with the operation and is set from it; a flow that
            // also carries it as values would name the columns twice.
            const std::string upperField = UpperAscii(field);
            if (upperField == "DD_REPL_DB" || upperField == "DD_REPL_KEY") return;
            auto column = columns.find({table, field});
            if (column == columns.end())
                column = columns.emplace(std::make_pair(table, field), ReadColumn(table, field)).first;
            const TColumnInfo& info = column->second;
            if (value.empty() && !typed) {
                statement.Add(field, apply::NullForm());
            } else if (!info.RefTable.empty()) {
                if (!IsPlainIdentifier(info.RefTable) || !IsPlainIdentifier(info.RefField))
                    throw TUnbuildableRow("Field " + field + ": the configured reference " + info.RefTable + "." +
                                          info.RefField + " is not a valid name");
                std::string refDb, refKey;
                SplitReference(value, field, refDb, refKey);
                WaitFor({UpperAscii(info.RefTable), ToInt32(refDb, field), ToInt32(refKey, field)},
                        "the row " + value + " of " + info.RefTable + " that " + field + " refers to");
                statement.Add(field, apply::ReferenceForm(info.RefTable, info.RefField, refDb, refKey));
            } else if (typed) {
                statement.Add(field, apply::TypedForm(*typed));
            } else if (info.Known && IsNumericType(info.Type) && IsNumberText(value)) {
                statement.Add(field, apply::NumberForm(value, info.Type));
            } else {
                // Text, date and every other type, and a number that is not plain:
                // a quoted literal that the server converts to the column's type.
                statement.Add(field, apply::TextForm(value));
            }
        };

        TRowRunner rows(*this);
        TProgressCounter progress(*this, "Replicate data: operation ", total);
        std::int32_t counter = 0;
        LogQuery().ExecQuery();
        const TLogCursorFields log(LogQuery());
        TFIBField& senderField = LogQuery().FieldByName("SENDER_DB");
        TFIBField& markField = LogQuery().FieldByName("NOT_COMPLETE");
        TFIBField& oldValueField = LogQuery().FieldByName("OLD_VALUE");
        TFIBField* newBlob = LogQuery().FindField("NEW_BLOB");
        TFIBField* newDouble = LogQuery().FindField("NEW_DOUBLE");
        TFIBField* oldBlob = LogQuery().FindField("OLD_BLOB");
        TFIBField* oldDouble = LogQuery().FindField("OLD_DOUBLE");
        while (!LogQuery().Eof()) {
            const std::int32_t id = log.Id.AsInteger();
            const std::int32_t db = log.DdReplDb.AsInteger();
            const std::int32_t key = log.DdReplKey.AsInteger();
            const std::int32_t sender = senderField.AsInteger();
            const bool wasHeld = !markField.IsNull() && markField.AsInteger() == conflicts::kHeldMark;
            const std::string table = Trim(log.TableName.AsString());
            const std::string oper = log.Oper.AsString();
            auto SameOperation = [&] {
                return !LogQuery().Eof() && log.Id.AsInteger() == id && log.DdReplDb.AsInteger() == db &&
                       senderField.AsInteger() == sender;
            };
            rows.SetSender(sender);
            const conflicts::TOpKey opKey{sender, id, db};

            const TRowIdentity identity{UpperAscii(table), db, key};
            const TSenderRow senderRow{UpperAscii(table), db, key, sender};

            // The operation's values, as loaded; the row identity comes with the operation.
            std::vector<conflicts::TOpValue> values;
            for (; SameOperation(); LogQuery().Next()) {
                if (log.FieldName.IsNull()) continue;  // a delete has no values
                conflicts::TOpValue v;
                v.Field = Trim(log.FieldName.AsString());
                v.NewValue = valueform::FromColumns(log.NewValue, newBlob, newDouble);
                v.NewTyped = (newBlob && !newBlob->IsNull()) || (newDouble && !newDouble->IsNull());
                const valueform::TValue old = valueform::FromColumns(oldValueField, oldBlob, oldDouble);
                v.OldTyped = (oldBlob && !oldBlob->IsNull()) || (oldDouble && !oldDouble->IsNull());
                v.Changed = !(old == v.NewValue);
                v.New = conflicts::ValueText(v.NewValue);
                v.Old = conflicts::ValueText(old);
                const std::string upperField = UpperAscii(v.Field);
                if (upperField == "DD_REPL_DB" || upperField == "DD_REPL_KEY") continue;
                values.push_back(std::move(v));
            }
            // An update writes only the columns it changed; one that carries no old value at
            // all (a file made elsewhere) writes every value, as it always did.
            bool withOldValues = false;
            for (const auto& v : values) withOldValues = withOldValues || !v.Old.empty() || v.OldTyped;
            withOldValues = withOldValues && oper == "U";

            std::unique_ptr<apply::TApplyStatement> statement;
            std::string failure;
            conflicts::TCheck check;
            const char* kind = nullptr;
            TConflictRule rule = TConflictRule::SenderWins;
            bool nothingToWrite = false;
            try {
                Waits(failedSenderRows, senderRow, "the same row");
                if (oper != "I" && oper != "U" && oper != "D" && oper != "S")
                    throw TUnbuildableRow("Unknown operation \"" + oper + "\": only I, U, D and S can be applied");
                if (!IsPlainIdentifier(table)) throw TUnbuildableRow("\"" + table + "\" is not a valid table name");
                for (auto& v : values) {
                    if (!IsPlainIdentifier(v.Field)) continue;  // refused below, when the statement is built
                    auto column = columns.find({table, v.Field});
                    if (column == columns.end())
                        column = columns.emplace(std::make_pair(table, v.Field), ReadColumn(table, v.Field)).first;
                    v.RefTable = column->second.RefTable;
                    v.RefField = column->second.RefField;
                }
                // A take-over inserts or takes the row over by design: never a conflict.
                if (oper != "S") check = book.Check(oper[0], table, db, key, values, withOldValues);
                kind = check.Kind;
                if (kind) rule = book.RuleFor(sender, table);
                // The sender wins over a row that is there already by writing its values into it.
                const char statementOper = kind == conflicts::kExists ? 'U' : oper[0];
                if (!kind || rule == TConflictRule::SenderWins) {
                    statement = std::make_unique<apply::TApplyStatement>(statementOper, table, db, key);
                    bool any = false;
                    std::set<std::string> fields;  // upper case
                    for (const auto& v : values) {
                        fields.insert(UpperAscii(v.Field));
                        if (withOldValues && !v.Changed) continue;
                        const bool typed = v.NewValue.Kind == valueform::TValue::TKind::Double ||
                                           (v.NewValue.Kind == valueform::TValue::TKind::Bytes && v.NewTyped);
                        TFIBVariant bound;
                        if (v.NewValue.Kind == valueform::TValue::TKind::Bytes) bound = v.NewValue.Bytes;
                        if (v.NewValue.Kind == valueform::TValue::TKind::Double) bound = v.NewValue.Number;
                        AddValue(*statement, table, v.Field, valueform::PlainText(v.NewValue), typed ? &bound : nullptr);
                        any = true;
                    }
                    nothingToWrite = statementOper == 'U' && !any && check.Checked && check.RowFound;
                    // A take-over finds a row of the same key when the key travels with it, so
                    // that a row the receiver holds under another identity takes the sender's.
                    if (oper == "S") {
                        auto rowKey = tableKeys.find(UpperAscii(table));
                        if (rowKey == tableKeys.end())
                            rowKey = tableKeys.emplace(UpperAscii(table), rowkey::ReadRowKey(WorkDB(), Tran(), UpperAscii(table))).first;
                        const auto& keyColumns = rowKey->second.Columns;
                        if (!keyColumns.empty() &&
                            std::all_of(keyColumns.begin(), keyColumns.end(),
                                        [&](const std::string& c) { return fields.count(UpperAscii(c)) != 0; }))
                            statement->SetMatching(keyColumns);
                    }
                }
            } catch (const TUnbuildableRow& e) {
                FieldsQuery().Close();
                failure = e.what();
            }
            while (SameOperation()) LogQuery().Next();

            std::string heldMessage;
            bool applied = false;
            if (failure.empty() && kind && rule == TConflictRule::ReceiverWins) {
                book.Record(opKey, table, oper[0], key, kind, rule, conflicts::kReceiverKept, values, check);
                rows.Forget(id, db);
                ++counts.ReceiverKept;
            } else if (failure.empty() && kind && rule == TConflictRule::Hold) {
                const std::int32_t conflict =
                    book.Record(opKey, table, oper[0], key, kind, rule, conflicts::kHeld, values, check);
                std::string why = kind == conflicts::kExists    ? "the receiver already has this row"
                                  : kind == conflicts::kMissing ? "the receiver has no such row"
                                                                : "the receiver changed";
                if (kind == conflicts::kChanged)
                    for (std::size_t i = 0; i < values.size(); ++i)
                        if (values[i].Changed && !values[i].OldTyped && check.Receiver[i] != values[i].Old)
                            why += " " + values[i].Field;
                heldMessage = "held for the operator (conflict " + std::to_string(conflict) + "): " + why;
                ++counts.Held;
            } else if (failure.empty()) {
                if (nothingToWrite)
                    rows.Forget(id, db);
                else
                    failure = rows.Apply(*statement, kind == conflicts::kExists ? 'U' : oper[0], id, db, key);
                applied = failure.empty();
            }
            if (applied && kind && kind != conflicts::kMissing) {
                book.Record(opKey, table, oper[0], key, kind, rule, wasHeld ? conflicts::kApplied : conflicts::kSenderWon,
                            values, check);
                ++counts.SenderWon;
            } else if (applied && wasHeld) {
                book.Settle(opKey, conflicts::kApplied);
            }

            if (!failure.empty() || !heldMessage.empty()) {
                failedRows.emplace(identity, id);
                failedSenderRows.emplace(senderRow, id);
                std::string message = FailedRowPrefix(table, db, key) + Trim(failure.empty() ? heldMessage : failure);
                for (char& c : message)
                    if (c == '"') c = ' ';
                if (message.size() > kMaxErrorMessage) message.resize(kMaxErrorMessage);
                rows.MarkFailed(id, db, message, failure.empty() ? conflicts::kHeldMark : 1);
                if (!failure.empty()) ++counts.Failed;
            } else if (applied) {
                ++counts.Written;
            }
            counts.Examined = ++counter;
            progress.Report(counter);
        }
        ReportProgress(std::to_string(counts.Written) + " applied, " + std::to_string(counts.Conflicts()) +
                       " conflicts: " + std::to_string(counts.SenderWon) + " sender won, " +
                       std::to_string(counts.ReceiverKept) + " receiver kept, " + std::to_string(counts.Held) +
                       " held; " + std::to_string(counts.Failed) + " failed");
    } catch (const std::exception& e) {
        FailJob(e);
    }

    // End action: clear the mark, commit, close the slots, whatever happened. Should
    // the process die before this, the mark ends with its transaction.
    try {
        WorkQuery().Close();
        if (replayMarked) preparation::SetReplayMark(*this, false);
        if (Tran() && Tran()->Active()) Tran()->CommitRetaining();
    } catch (const std::exception& e) {
        FailJob(e);
    }
    CloseQueries();
    FinishJob("Replication");
    return Outcome().Succeeded;
}

bool TReplicator::ReplicateOperation(std::int32_t SenderDb, std::int32_t Id, std::int32_t Db, TConflictRule Rule) {
    FOnlyOperation = {true, SenderDb, Id, Db, Rule};
    const bool ok = ReplicateData();
    FOnlyOperation = {};
    return ok;
}
