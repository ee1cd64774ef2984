#include "engine/BatchApply.h"

#include <climits>

#include "engine/Applier.h"
#include "engine/CaptureTriggerText.h"
#include "engine/Replicator.h"
#include "engine/SqlText.h"
#include "fib/FIBConnect.h"
#include "fib/FIBError.h"
#include "fib/FIBQuery.h"

namespace apply {

namespace {

constexpr std::size_t kMostOperations = 32;
// The server takes a statement text and a parameter message of at most 64 KiB each.
constexpr std::size_t kMostTextBytes = 48 * 1024;
constexpr std::size_t kMostMessageBytes = 40 * 1024;
constexpr std::size_t kMostPrepared = 64;

// A declared length that repeats from batch to batch, so that their texts repeat too.
std::size_t RoundedLength(std::size_t size) {
    std::size_t length = 32;
    while (length < size) length *= 2;
    return length;
}

// The statement's text with its marks named :P<n> from first on (none stands in a literal:
// its values are all marked).
std::string NamedMarks(const std::string& marked, std::size_t first) {
    std::string text;
    text.reserve(marked.size() + 64);
    bool quoted = false;
    for (char c : marked) {
        if (c == '\'') quoted = !quoted;
        if (c == '?' && !quoted) text += ":P" + std::to_string(first++);
        else text += c;
    }
    return text;
}

// Whether a batch goes as one execute block: through a server, where the system context
// names the connection's network protocol (none for an embedded one), unless told.
bool InBlocks(TReplicator& r) {
    if (r.ImportBatching != TReplicator::TImportBatching::ByConnection)
        return r.ImportBatching == TReplicator::TImportBatching::Blocks;
    TFIBQuery q(r.WorkDB(), r.Tran());
    q.SetSQL("select rdb$get_context('SYSTEM', 'NETWORK_PROTOCOL') from rdb$database");
    q.ExecQuery();
    return !q.Fields(0).IsNull();
}

// The condition that the row's column holds the operation's old value, given by the
// parameter old: as the capture writes it, joined to a mark so that trailing blanks count as
// the capture's text keeps them; or, for a double that came typed (only one other than zero
// does, TApplier::Unchecked), as a number: equal as numbers is equal bit for bit.
std::string OldValueCheck(const std::string& table, const conflicts::TOpValue& v, const std::string& old) {
    const std::string column = table + "." + v.Field;
    if (v.OldTyped) return " and cast(" + column + " as double precision) = " + old;
    return " and coalesce(" + triggertext::CapturedValue({v.Field, v.RefTable, v.RefField}, column) + ", '') || '.' = " +
           old + " || '.'";
}

// What the parameter of OldValueCheck takes.
TFIBVariant OldValueParameter(const conflicts::TOpValue& v) {
    if (v.OldTyped) return v.OldValue.Number;
    return v.Old;
}

}  // namespace

TBatch::TBatch(TReplicator& r, std::int32_t sender)
    : FR(r), FSender(sender), FRecordsEach(sender == 0), FBlocks(InBlocks(r)) {}

TBatch::~TBatch() = default;

// Declares the next parameter for value and gives its name.
std::string TBatch::Param(const TFIBVariant& value) {
    const std::string name = "P" + std::to_string(FValues.size());
    std::string type;
    if (std::holds_alternative<std::int64_t>(value)) {
        // Dialect 1 has no bigint; the values are row identities, of 32 bits.
        const std::int64_t number = std::get<std::int64_t>(value);
        type = number >= INT32_MIN && number <= INT32_MAX ? "integer" : "double precision";
        FMessageBytes += 10;
    } else if (std::holds_alternative<double>(value)) {
        type = "double precision";
        FMessageBytes += 10;
    } else {
        const std::size_t length =
            RoundedLength(std::holds_alternative<std::string>(value) ? std::get<std::string>(value).size() : 0);
        type = "varchar(" + std::to_string(length) + ") character set " + fib::kConnectionCharacterSet;
        FMessageBytes += length + 4;
    }
    if (!FDeclarations.empty()) FDeclarations.append(", ");
    FDeclarations.append(name).append(" ").append(type).append(" = ?");
    FValues.push_back(value);
    return ":" + name;
}

bool TBatch::Add(const TLogOperation& record, const TOperation& op, const TUnchecked& statement) {
    if (FCount >= kMostOperations || FBody.size() + FDeclarations.size() > kMostTextBytes ||
        FMessageBytes > kMostMessageBytes)
        return false;
    if (!FBlocks) {
        // An insert where no unique index refuses a second row of the identity goes alone.
        if (op.Oper == "I" && !HasIdentityIndex(op.Table)) return false;
        TSingle single{&SingleStatement(op, statement), statement.Parameters, op.Oper != "I", record};
        if (TApplier::WithOldValues(op))
            for (const auto& v : op.Values)
                if (v.Changed) single.Values.push_back(OldValueParameter(v));
        FSingles.push_back(std::move(single));
        ++FCount;
        return true;
    }
    const std::string k = std::to_string(FCount);
    std::string text = NamedMarks(*statement.Text, FValues.size());
    for (const auto& value : statement.Parameters) Param(value);
    const std::string db = Param(std::int64_t{op.Db}), key = Param(std::int64_t{op.Key});
    // The receiver's row as the operation expects it. An update or delete finds it by its
    // identity, and an update that carries old values only while each column it changes
    // holds its old value (as the capture writes it); finding none stops the batch. An
    // insert expects none: the unique index on the identity refuses a second, or where the
    // table has none, the batch looks first.
    std::string expected = "1 = 1";
    if (op.Oper == "I" && !HasIdentityIndex(op.Table))
        expected = "not exists(select 1 from " + op.Table + " t where t.DD_REPL_DB=" + db + " and t.DD_REPL_KEY=" + key + ")";
    if (TApplier::WithOldValues(op))
        for (const auto& v : op.Values) {
            if (!v.Changed) continue;
            text += OldValueCheck(op.Table, v, Param(OldValueParameter(v)));
        }
    std::string& b = FBody;
    b.append("if (").append(expected).append(") then begin ").append(text).append("; ");
    if (op.Oper != "I") b.append("if (row_count = 0) then BAIL = ").append(k).append("; ");
    if (FRecordsEach) {
        const std::string id = Param(std::int64_t{record.Id}), table = Param(record.TableName),
                          oper = Param(std::string(1, record.Oper));
        if (op.Oper != "I") b.append("else ");
        b.append("insert into dd_loaded_log (Id, Dd_Repl_Db, Dd_Repl_Key, Table_Name, Oper, Sender_Db) values (")
            .append(id).append(", ").append(db).append(", ").append(key).append(", ").append(table).append(", ")
            .append(oper).append(", ").append(std::to_string(FSender)).append("); ");
    }
    b.append("when any do BAIL = ").append(k).append("; end else BAIL = ").append(k).append("; if (BAIL >= 0) then leave;\n");
    ++FCount;
    return true;
}

bool TBatch::HasIdentityIndex(const std::string& table) {
    const auto found = FIdentityIndex.find(table);
    if (found != FIdentityIndex.end()) return found->second;
    TFIBQuery q(FR.WorkDB(), FR.Tran());
    q.SetSQL("select 1 from rdb$indices where rdb$index_name = ? and rdb$relation_name = ? and rdb$unique_flag = 1");
    q.Param(0).SetAsString("DD_REPL_" + fib::UpperAscii(table) + "_IDX");
    q.Param(1).SetAsString(fib::UpperAscii(table));
    q.ExecQuery();
    return FIdentityIndex[table] = !q.Eof();
}

TFIBQuery& TBatch::Prepared(const std::string& text) {
    auto found = FPrepared.find(text);
    if (found == FPrepared.end()) {
        if (FPrepared.size() >= kMostPrepared) FPrepared.clear();
        auto q = std::make_unique<TFIBQuery>(FR.WorkDB(), FR.Tran());
        q->SetParamCheck(false);
        q->SetSQL(text);
        found = FPrepared.emplace(text, std::move(q)).first;
    }
    return *found->second;
}

// The statement of the operation's shape with the check that the receiver's row holds each
// changed column's old value.
TFIBQuery& TBatch::SingleStatement(const TOperation& op, const TUnchecked& statement) {
    auto found = FSingleStatements.find(statement.Shape);
    if (found != FSingleStatements.end()) return *found->second;
    std::string text = *statement.Text;
    if (TApplier::WithOldValues(op))
        for (const auto& v : op.Values) {
            if (!v.Changed) continue;
            text += OldValueCheck(op.Table, v,
                                  v.OldTyped ? std::string("cast(? as double precision)")
                                             : "cast(? as varchar(255) character set " +
                                                   std::string(fib::kConnectionCharacterSet) + ")");
        }
    auto q = std::make_unique<TFIBQuery>(FR.WorkDB(), FR.Tran());
    q->SetParamCheck(false);
    q->SetSQL(text);
    return *FSingleStatements.emplace(statement.Shape, std::move(q)).first->second;
}

// Each operation's statement, then its row of the record of loaded operations. A statement
// that fails was undone by the server as a whole, so the operation goes alone as if it had
// not been tried.
std::size_t TBatch::RunSingles() {
    if (!FLoaded) {
        FLoaded = std::make_unique<TFIBQuery>(FR.WorkDB(), FR.Tran());
        FLoaded->SetSQL("insert into dd_loaded_log (Id, Dd_Repl_Db, Dd_Repl_Key, Table_Name, Oper, Sender_Db) values "
                        "(?, ?, ?, ?, ?, " + std::to_string(FSender) + ")");
    }
    std::size_t stand = 0;
    for (; stand < FSingles.size(); ++stand) {
        const TSingle& s = FSingles[stand];
        TFIBQuery& q = *s.Statement;
        try {
            for (std::size_t i = 0; i < s.Values.size(); ++i) q.Param(static_cast<int>(i)).SetValue(s.Values[i]);
            q.ExecQuery();
            if (s.MustChange && q.RowsAffected() == 0) break;
        } catch (const EFIBInterBaseError&) {
            break;
        }
        if (!FRecordsEach) continue;
        FLoaded->Param(0).SetAsInteger(s.Record.Id);
        FLoaded->Param(1).SetAsInteger(s.Record.DdReplDb);
        FLoaded->Param(2).SetAsInteger(s.Record.DdReplKey);
        FLoaded->Param(3).SetAsString(s.Record.TableName);
        FLoaded->Param(4).SetAsString(std::string(1, s.Record.Oper));
        FLoaded->ExecQuery();
    }
    FSingles.clear();
    FCount = 0;
    // Tables updated in many different column sets do not pile up server statements.
    if (FSingleStatements.size() >= kMostPrepared) FSingleStatements.clear();
    return stand;
}

std::size_t TBatch::Run() {
    if (FCount == 0) return 0;
    if (!FBlocks) return RunSingles();
    // One pass of a loop that the first operation that stops leaves; then the one row.
    const std::string text = "execute block (" + FDeclarations +
                             ") returns (BAIL integer) as begin BAIL = -1; while (1 = 1) do begin\n" + FBody +
                             "leave; end suspend; end";
    TFIBQuery& q = Prepared(text);
    int bail = -1;
    try {
        for (std::size_t i = 0; i < FValues.size(); ++i) q.Param(static_cast<int>(i)).SetValue(FValues[i]);
        q.ExecQuery();
        bail = q.Fields(0).AsInteger();
        q.Close();
    } catch (const EFIBInterBaseError&) {
        // The block as a whole was refused (a column the server does not know, a check it
        // could not evaluate) and undone: its first operation goes alone.
        q.Close();
        FPrepared.erase(text);
        bail = 0;
    }
    const std::size_t count = FCount;
    FCount = 0;
    FDeclarations.clear();
    FBody.clear();
    FValues.clear();
    FMessageBytes = 0;
    return bail < 0 ? count : static_cast<std::size_t>(bail);
}

}  // namespace apply
