#include "engine/Compare.h"

#include <algorithm>
#include <map>
#include <memory>
#include <set>

#include "engine/CaptureTriggers.h"
#include "engine/Conflicts.h"
#include "engine/ExportHistory.h"
#include "engine/ItemTables.h"
#include "engine/PreparedSide.h"
#include "engine/LogTransport.h"
#include "engine/Replicator.h"
#include "engine/RowKey.h"
#include "engine/SchemaObjects.h"
#include "engine/SqlNumber.h"
#include "engine/SqlText.h"
#include "engine/TakeOverFiles.h"
#include "engine/TransportStream.h"
#include "fib/FIBDatabase.h"
#include "fib/FIBError.h"
#include "fib/FIBQuery.h"
#include "fib/FIBTransaction.h"

namespace compare {

const char* KindName(TDifferenceKind kind) {
    switch (kind) {
        case TDifferenceKind::Differing: return "differing";
        case TDifferenceKind::Missing: return "missing";
        case TDifferenceKind::Extra: return "extra";
        case TDifferenceKind::IdentityMismatch: return "identity_mismatch";
    }
    return "";
}

bool TComparison::Same() const {
    return std::all_of(Tables.begin(), Tables.end(), [](const TTableComparison& t) { return t.Same(); });
}

TTableComparison TComparison::Totals() const {
    TTableComparison total;
    for (const auto& t : Tables) {
        total.Equal += t.Equal, total.Differing += t.Differing, total.Missing += t.Missing, total.Extra += t.Extra;
        total.IdentityMismatch += t.IdentityMismatch, total.NotExported += t.NotExported, total.Waiting += t.Waiting;
    }
    return total;
}

TComparison CompareWithRepairFile(const TSides& sides, TRequest request, const std::string& file,
                                  const std::function<void(const std::string&)>& progress) {
    TReplicator named;
    named.FileName = file;
    TTransportOutput output(named, nullptr);
    request.Repair = &output.Stream();
    TComparison result = Compare(sides, request, progress);
    output.Finish();
    return result;
}

namespace {

struct TRow {
    std::int32_t Db = 0, Key = 0;
    std::vector<valueform::TValue> Values;
};

// A number's text without what does not change its value: a plus sign, leading zeros,
// trailing zeros of the fraction, the sign of zero; any other text as it is.
std::string PlainNumber(const std::string& text) {
    std::size_t at = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) ++at;
    const std::size_t point = text.find('.', at);
    std::string whole = text.substr(at, point == std::string::npos ? std::string::npos : point - at);
    std::string fraction = point == std::string::npos ? std::string() : text.substr(point + 1);
    auto digits = [](const std::string& s) { return s.find_first_not_of("0123456789") == std::string::npos; };
    if (!digits(whole) || !digits(fraction) || whole.size() + fraction.size() == 0) return text;
    whole.erase(0, std::min(whole.find_first_not_of('0'), whole.size()));
    fraction.erase(fraction.find_last_not_of('0') + 1);
    if (whole.empty() && fraction.empty()) return "0";
    return (negative ? "-" : "") + (whole.empty() ? "0" : whole) + (fraction.empty() ? "" : "." + fraction);
}

// Two values as the receiver holds them: texts and blobs byte for byte, doubles bit for bit,
// the texts of exact numbers by the number they name (a scale of its own at either side).
bool SameValue(const valueform::TValue& a, const valueform::TValue& b, bool exactNumber) {
    if (exactNumber && a.Kind == valueform::TValue::TKind::Bytes && b.Kind == valueform::TValue::TKind::Bytes)
        return PlainNumber(a.Bytes) == PlainNumber(b.Bytes);
    return a == b;
}

// The key's columns among the columns read: a row's key, only for the rows that need it.
struct TKeyColumns {
    const std::vector<TCaptureField>& Columns;
    std::vector<std::size_t> At;  // indexes into Columns, in the key's order

    // As listed: "DOC=D1, POS=1".
    std::string Text(const TRow& row) const {
        std::string text;
        for (std::size_t k = 0; k < At.size(); ++k)
            text += (k ? ", " : "") + Columns[At[k]].Name + "=" + conflicts::ValueText(row.Values[At[k]]);
        return text;
    }
    // Exactly, to match rows by key (exact numbers by the number they name).
    std::string Bytes(const TRow& row) const {
        std::string bytes;
        for (const std::size_t at : At) {
            const valueform::TValue& value = row.Values[at];
            valueform::AppendTyped(bytes, Columns[at].ExactNumber && value.Kind == valueform::TValue::TKind::Bytes
                                              ? valueform::TValue::FromBytes(PlainNumber(value.Bytes))
                                              : value);
        }
        return bytes;
    }
};

// One side of a table in identity order.
class TRowStream {
public:
    TRowStream(TFIBDatabase* db, TFIBTransaction* tr, const std::string& sql, std::size_t columns)
        : FQuery(db, tr), FColumns(columns) {
        FQuery.SetParamCheck(false);
        FQuery.SetSQL(sql);
        FQuery.ExecQuery();
        Advance();
    }
    bool AtEnd() const { return FAtEnd; }
    const TRow& Row() const { return FRow; }
    void Advance() {
        FAtEnd = FQuery.Eof();
        if (FAtEnd) return;
        FRow.Db = FQuery.Fields(0).AsInteger();
        FRow.Key = FQuery.Fields(1).AsInteger();
        FRow.Values.resize(FColumns);
        for (std::size_t i = 0; i < FColumns; ++i)
            FRow.Values[i] = valueform::FromField(FQuery.Fields(static_cast<int>(i) + 2));
        FQuery.Next();
    }

private:
    TFIBQuery FQuery;
    std::size_t FColumns;
    TRow FRow;
    bool FAtEnd = true;
};

struct TRepairOperation {
    TLogOperation Op;
    std::vector<TLogValue> Values;
};

bool SameRow(const TRow& a, const TRow& b, std::vector<std::string>* differing, const std::vector<TCaptureField>& columns) {
    bool same = true;
    for (std::size_t i = 0; i < a.Values.size(); ++i)
        if (!SameValue(a.Values[i], b.Values[i], columns[i].ExactNumber)) {
            same = false;
            if (differing) differing->push_back(columns[i].Name);
        }
    return same;
}

// The form both sides are read in: the sender's, widened where the receiver's column keeps
// more (a longer text, a double), so that neither side's read fails or rounds.
void WidenForms(std::vector<TCaptureField>& columns, const std::vector<TCaptureField>& receiver) {
    for (std::size_t i = 0; i < columns.size(); ++i) {
        TCaptureField& c = columns[i];
        const TCaptureField& r = receiver[i];
        if (c.Form != r.Form)
            c.Form = c.Form == TCaptureForm::Bytes || r.Form == TCaptureForm::Bytes ? TCaptureForm::Bytes
                                                                                    : TCaptureForm::Double;
        c.ExactNumber = c.ExactNumber && r.ExactNumber;
        c.ExactAsRead = c.ExactAsRead && r.ExactAsRead;
    }
}

// A column as compare reads it: as it is where the access layer reads it exactly (a cast
// would only widen every row's message), else as its capture logs it.
std::string ReadExpression(const TCaptureField& c, const std::string& column) {
    const bool asItIs = c.Form == TCaptureForm::Text && c.ExactAsRead && !c.IsReference();
    return asItIs ? column : triggertext::StoredValueExpression(c, column);
}

}  // namespace

TComparison Compare(const TSides& sides, const TRequest& request,
                    const std::function<void(const std::string&)>& progress) {
    if (sqlnumber::SelectForId(sides.Config, sides.ConfigTran, "select count(*) from DD_REPL_ITEMS where ID = :Id",
                               request.Item) == 0)
        throw EFIBError("Replication item " + std::to_string(request.Item) + " does not exist");
    const auto tables = itemtables::ReferencedFirst(itemtables::ChooseTables(
        itemtables::ReadItemTables(sides.Config, sides.ConfigTran, request.Item), request.Tables, request.Item));
    const std::int32_t position = exporthistory::Position(*sides.Config, *sides.ConfigTran, request.Item);

    // One consistent read on each side.
    auto ReadTransaction = [](TFIBDatabase* db) {
        auto tr = std::make_unique<TFIBTransaction>(db);
        tr->TRParams() = {"concurrency", "nowait", "read"};
        tr->StartTransaction();
        return tr;
    };
    const auto senderTran = ReadTransaction(sides.Sender);
    const auto receiverTran = ReadTransaction(sides.Receiver);
    const long long senderId = preparedside::Require(sides.Sender, senderTran.get(), "sender");
    const long long receiverId = preparedside::Require(sides.Receiver, receiverTran.get(), "receiver");
    if (senderId == receiverId)
        throw EFIBError("The receiver is the sender: both are database object " + std::to_string(senderId));

    TComparison result;
    std::vector<TRepairOperation> takeOvers;
    std::vector<std::vector<TRepairOperation>> deletes;  // per table, written in reverse table order
    for (const itemtables::TItemTable& table : tables) {
        if (progress) progress("Comparing table " + table.Name);
        TTableComparison t;
        t.Table = table.Name;
        // The configured columns, then the key's columns that are not among them.
        const rowkey::TRowKey key = rowkey::ReadRowKey(sides.Sender, senderTran.get(), table.Name);
        std::vector<TCaptureField> columns = table.Fields;
        TKeyColumns keyOf{columns, {}};
        for (const auto& k : key.Columns) {
            auto found = std::find_if(columns.begin(), columns.end(),
                                      [&](const TCaptureField& f) { return fib::UpperAscii(f.Name) == fib::UpperAscii(k); });
            if (found == columns.end()) found = columns.insert(columns.end(), TCaptureField{k, "", ""});
            keyOf.At.push_back(static_cast<std::size_t>(found - columns.begin()));
        }
        capture::ReadColumnForms(sides.Sender, senderTran.get(), fib::UpperAscii(table.Name), columns);
        std::vector<TCaptureField> receiverColumns = columns;
        capture::ReadColumnForms(sides.Receiver, receiverTran.get(), fib::UpperAscii(table.Name), receiverColumns);
        WidenForms(columns, receiverColumns);
        std::string sql = "select SRC.DD_REPL_DB, SRC.DD_REPL_KEY";
        for (const auto& c : columns) sql += ", " + ReadExpression(c, "SRC." + c.Name);
        sql += " from " + table.Name +
               " SRC where (SRC.DD_REPL_DB is not null) and (SRC.DD_REPL_KEY is not null) order by SRC.DD_REPL_DB, "
               "SRC.DD_REPL_KEY";

        auto Open = [&](TFIBDatabase* db, TFIBTransaction* tr, const char* side) {
            try {
                return std::make_unique<TRowStream>(db, tr, sql, columns.size());
            } catch (const EFIBInterBaseError& e) {
                throw EFIBError("Table " + table.Name + " at the " + side + " (" + db->DatabaseName() +
                                ") cannot be read with the item's columns: " + fib::Trim(e.what()));
            }
        };
        const auto sender = Open(sides.Sender, senderTran.get(), "sender");
        const auto receiver = Open(sides.Receiver, receiverTran.get(), "receiver");

        auto List = [&](TRowDifference d) {
            if (t.Rows.size() < request.ListLimit) t.Rows.push_back(std::move(d));
            else ++t.RowsNotListed;
        };
        auto TakeOver = [&](const TRow& row) {
            if (!request.Repair) return;
            TRepairOperation r;
            r.Op = {0, table.Name, 'S', row.Db, row.Key};
            for (std::size_t i = 0; i < columns.size(); ++i)
                r.Values.push_back(logtransport::MakeValue(columns[i].Name, 0, {}, row.Values[i]));
            takeOvers.push_back(std::move(r));
        };
        std::map<std::string, TRow> missing, extra;  // by key (rows of a keyless table keep theirs apart)
        std::int64_t unkeyed = 0;
        auto Park = [&](std::map<std::string, TRow>& parked, const TRow& row) {
            parked.emplace(key.Empty() ? "#" + std::to_string(unkeyed++) : keyOf.Bytes(row), row);
        };

        while (!sender->AtEnd() || !receiver->AtEnd()) {
            const bool takeSender =
                receiver->AtEnd() ||
                (!sender->AtEnd() && std::make_pair(sender->Row().Db, sender->Row().Key) <
                                         std::make_pair(receiver->Row().Db, receiver->Row().Key));
            const bool takeReceiver =
                sender->AtEnd() ||
                (!receiver->AtEnd() && std::make_pair(receiver->Row().Db, receiver->Row().Key) <
                                           std::make_pair(sender->Row().Db, sender->Row().Key));
            if (takeSender) {
                Park(missing, sender->Row());
                sender->Advance();
            } else if (takeReceiver) {
                Park(extra, receiver->Row());
                receiver->Advance();
            } else {
                std::vector<std::string> differing;
                if (SameRow(sender->Row(), receiver->Row(), &differing, columns)) {
                    ++t.Equal;
                } else {
                    ++t.Differing;
                    for (const auto& c : differing)
                        if (std::find(t.DifferingColumns.begin(), t.DifferingColumns.end(), c) == t.DifferingColumns.end())
                            t.DifferingColumns.push_back(c);
                    List({TDifferenceKind::Differing, sender->Row().Db, sender->Row().Key, 0, 0, keyOf.Text(sender->Row()),
                          differing});
                    TakeOver(sender->Row());
                }
                sender->Advance();
                receiver->Advance();
            }
        }
        // Rows of the same key under two identities: the receiver's takes the sender's.
        for (auto m = missing.begin(); m != missing.end();) {
            const auto e = key.Empty() ? extra.end() : extra.find(m->first);
            if (e == extra.end()) {
                ++m;
                continue;
            }
            ++t.IdentityMismatch;
            std::vector<std::string> differing;
            SameRow(m->second, e->second, &differing, columns);
            List({TDifferenceKind::IdentityMismatch, m->second.Db, m->second.Key, e->second.Db, e->second.Key,
                  keyOf.Text(m->second), differing});
            TakeOver(m->second);
            extra.erase(e);
            m = missing.erase(m);
        }
        for (const auto& [k, row] : missing) {
            ++t.Missing;
            List({TDifferenceKind::Missing, row.Db, row.Key, 0, 0, keyOf.Text(row), {}});
            TakeOver(row);
        }
        deletes.emplace_back();
        for (const auto& [k, row] : extra) {
            ++t.Extra;
            List({TDifferenceKind::Extra, row.Db, row.Key, 0, 0, keyOf.Text(row), {}});
            if (request.Repair) deletes.back().push_back({TLogOperation{0, table.Name, 'D', row.Db, row.Key}, {}});
        }
        t.NotExported = sqlnumber::Select(sides.Sender, senderTran.get(),
                               "select count(*) from DD_LOG where (ID > " + std::to_string(position) +
                                   ") and (TABLE_NAME = " + fib::DoubleQuoted(table.Name) + ")");
        t.Waiting = sqlnumber::Select(sides.Receiver, receiverTran.get(),
                           "select count(*) from DD_TMP_LOG where TABLE_NAME = " + fib::DoubleQuoted(table.Name));
        result.Tables.push_back(std::move(t));
    }
    senderTran->Commit();
    receiverTran->Commit();

    if (request.Repair) {
        std::vector<TRepairOperation> all = std::move(takeOvers);
        for (auto d = deletes.rbegin(); d != deletes.rend(); ++d)
            for (auto& op : *d) all.push_back(std::move(op));
        result.RepairOperations = static_cast<std::int64_t>(all.size());
        if (!all.empty()) {
            const std::int32_t first = takeover::FirstId(sides.Config, sides.ConfigTran, request.Item,
                                                       static_cast<long long>(all.size()));
            TLogTransportWriter writer(*request.Repair);
            std::int32_t id = first;
            for (auto& r : all) {
                r.Op.Id = id++;
                writer.WriteOperation(r.Op);
                for (auto& v : r.Values) {
                    v.DdLogId = r.Op.Id;
                    writer.WriteValue(v);
                }
            }
            takeover::Record(sides.Config, sides.ConfigTran, request.Item, first, position);
        }
    }
    return result;
}

}  // namespace compare
