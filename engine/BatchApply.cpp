#include "engine/BatchApply.h"

#include <climits>

#include "engine/Applier.h"
#include "engine/ApplyStatement.h"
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

}  // namespace

TBatch::TBatch(TReplicator& r, std::int32_t sender) : FR(r), FSender(sender) {}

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

bool TBatch::Add(const TLogOperation& record, const TOperation& op, const TApplyStatement& statement) {
    if (FCount >= kMostOperations || FBody.size() + FDeclarations.size() > kMostTextBytes ||
        FMessageBytes > kMostMessageBytes)
        return false;
    const std::string k = std::to_string(FCount);
    std::string text = NamedMarks(statement.MarkedText(), FValues.size());
    for (const auto& value : statement.Parameters()) Param(value);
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
            const std::string column = op.Table + "." + v.Field;
            if (v.OldTyped) {
                // Only a double other than zero comes typed (TApplier::Unchecked): equal as
                // numbers is equal bit for bit.
                text += " and cast(" + column + " as double precision) = " + Param(v.OldValue.Number);
                continue;
            }
            // Joined to a mark, trailing blanks count as the capture's text keeps them.
            text += " and coalesce(" + triggertext::CapturedValue({v.Field, v.RefTable, v.RefField}, column) +
                    ", '') || '.' = " + Param(v.Old) + " || '.'";
        }
    const std::string id = Param(std::int64_t{record.Id}), table = Param(record.TableName),
                      oper = Param(std::string(1, record.Oper));
    std::string& b = FBody;
    b.append("if (").append(expected).append(") then begin ").append(text).append("; ");
    if (op.Oper != "I") b.append("if (row_count = 0) then BAIL = ").append(k).append("; else ");
    b.append("insert into dd_loaded_log (Id, Dd_Repl_Db, Dd_Repl_Key, Table_Name, Oper, Sender_Db) values (")
        .append(id).append(", ").append(db).append(", ").append(key).append(", ").append(table).append(", ")
        .append(oper).append(", ").append(std::to_string(FSender)).append("); when any do BAIL = ").append(k)
        .append("; end else BAIL = ").append(k).append("; if (BAIL >= 0) then leave;\n");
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

std::size_t TBatch::Run() {
    if (FCount == 0) return 0;
    // One pass of a loop that the first operation that stops leaves; then the one row.
    const std::string text = "execute block (" + FDeclarations +
                             ") returns (BAIL integer) as begin BAIL = -1; while (1 = 1) do begin\n" + FBody +
                             "leave; end suspend; end";
    auto found = FPrepared.find(text);
    if (found == FPrepared.end()) {
        if (FPrepared.size() >= kMostPrepared) FPrepared.clear();
        auto q = std::make_unique<TFIBQuery>(FR.WorkDB(), FR.Tran());
        q->SetParamCheck(false);
        q->SetSQL(text);
        found = FPrepared.emplace(text, std::move(q)).first;
    }
    TFIBQuery& q = *found->second;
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
        FPrepared.erase(found);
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
