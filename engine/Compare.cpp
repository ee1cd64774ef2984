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

// One consistent read of a side.
std::unique_ptr<TFIBTransaction> ReadTransaction(TFIBDatabase* db) {
    auto tr = std::make_unique<TFIBTransaction>(db);
    tr->TRParams() = {"concurrency", "nowait", "read"};
    tr->StartTransaction();
    return tr;
}

// What the tables' comparisons gather for the repair file.
struct TRepair {
    std::vector<TRepairOperation> TakeOvers;
    std::vector<std::vector<TRepairOperation>> Deletes;  // per table, written in reverse table order
};

// Both sides of one table, read in one form and merged in identity order as they stream;
// the rows left on one side are then paired by key (one row under two identities).
class TTableCompare {
public:
    TTableCompare(const TSides& sides, TFIBTransaction* senderTran, TFIBTransaction* receiverTran,
                  const TRequest& request, const itemtables::TItemTable& table, TRepair& repair)
        : FSides(sides), FSenderTran(senderTran), FReceiverTran(receiverTran), FRequest(request), FTable(table),
          FRepair(repair), FKey(rowkey::ReadRowKey(sides.Sender, senderTran, table.Name)) {
        FResult.Table = table.Name;
    }

    TTableComparison Run(std::int32_t position) {
        ReadColumns();
        const auto sender = Open(FSides.Sender, FSenderTran, "sender");
        const auto receiver = Open(FSides.Receiver, FReceiverTran, "receiver");
        Merge(*sender, *receiver);
        PairIdentityMismatches();
        ListOneSided();
        FResult.NotExported = sqlnumber::Select(FSides.Sender, FSenderTran,
                                                "select count(*) from DD_LOG where (ID > " + std::to_string(position) +
                                                    ") and (TABLE_NAME = " + fib::DoubleQuoted(FTable.Name) + ")");
        FResult.Waiting = sqlnumber::Select(FSides.Receiver, FReceiverTran,
                                            "select count(*) from DD_TMP_LOG where TABLE_NAME = " +
                                                fib::DoubleQuoted(FTable.Name));
        return std::move(FResult);
    }

private:
    // The configured columns, then the key's columns that are not among them, in the form
    // both sides are read in.
    void ReadColumns() {
        FColumns = FTable.Fields;
        for (const auto& k : FKey.Columns) {
            auto found = std::find_if(FColumns.begin(), FColumns.end(), [&](const TCaptureField& f) {
                return fib::UpperAscii(f.Name) == fib::UpperAscii(k);
            });
            if (found == FColumns.end()) found = FColumns.insert(FColumns.end(), TCaptureField{k, "", ""});
            FKeyOf.At.push_back(static_cast<std::size_t>(found - FColumns.begin()));
        }
        capture::ReadColumnForms(FSides.Sender, FSenderTran, fib::UpperAscii(FTable.Name), FColumns);
        std::vector<TCaptureField> receiverColumns = FColumns;
        capture::ReadColumnForms(FSides.Receiver, FReceiverTran, fib::UpperAscii(FTable.Name), receiverColumns);
        WidenForms(FColumns, receiverColumns);
        FSql = "select SRC.DD_REPL_DB, SRC.DD_REPL_KEY";
        for (const auto& c : FColumns) FSql += ", " + ReadExpression(c, "SRC." + c.Name);
        FSql += " from " + FTable.Name +
                " SRC where (SRC.DD_REPL_DB is not null) and (SRC.DD_REPL_KEY is not null) order by SRC.DD_REPL_DB, "
                "SRC.DD_REPL_KEY";
    }

    std::unique_ptr<TRowStream> Open(TFIBDatabase* db, TFIBTransaction* tr, const char* side) {
        try {
            return std::make_unique<TRowStream>(db, tr, FSql, FColumns.size());
        } catch (const EFIBInterBaseError& e) {
            throw EFIBError("Table " + FTable.Name + " at the " + side + " (" + db->DatabaseName() +
                            ") cannot be read with the item's columns: " + fib::Trim(e.what()));
        }
    }

    void Merge(TRowStream& sender, TRowStream& receiver) {
        auto identity = [](const TRow& row) { return std::make_pair(row.Db, row.Key); };
        while (!sender.AtEnd() || !receiver.AtEnd()) {
            if (receiver.AtEnd() || (!sender.AtEnd() && identity(sender.Row()) < identity(receiver.Row()))) {
                Park(FMissing, sender.Row());
                sender.Advance();
            } else if (sender.AtEnd() || identity(receiver.Row()) < identity(sender.Row())) {
                Park(FExtra, receiver.Row());
                receiver.Advance();
            } else {
                Matched(sender.Row(), receiver.Row());
                sender.Advance();
                receiver.Advance();
            }
        }
    }

    // A row of the same identity on both sides.
    void Matched(const TRow& sender, const TRow& receiver) {
        std::vector<std::string> differing;
        if (SameRow(sender, receiver, &differing, FColumns)) {
            ++FResult.Equal;
            return;
        }
        ++FResult.Differing;
        for (const auto& c : differing)
            if (std::find(FResult.DifferingColumns.begin(), FResult.DifferingColumns.end(), c) ==
                FResult.DifferingColumns.end())
                FResult.DifferingColumns.push_back(c);
        List({TDifferenceKind::Differing, sender.Db, sender.Key, 0, 0, FKeyOf.Text(sender), differing});
        TakeOver(sender);
    }

    // Rows of the same key under two identities: the receiver's takes the sender's.
    void PairIdentityMismatches() {
        for (auto m = FMissing.begin(); m != FMissing.end();) {
            const auto e = FKey.Empty() ? FExtra.end() : FExtra.find(m->first);
            if (e == FExtra.end()) {
                ++m;
                continue;
            }
            ++FResult.IdentityMismatch;
            std::vector<std::string> differing;
            SameRow(m->second, e->second, &differing, FColumns);
            List({TDifferenceKind::IdentityMismatch, m->second.Db, m->second.Key, e->second.Db, e->second.Key,
                  FKeyOf.Text(m->second), differing});
            TakeOver(m->second);
            FExtra.erase(e);
            m = FMissing.erase(m);
        }
    }

    void ListOneSided() {
        for (const auto& [k, row] : FMissing) {
            ++FResult.Missing;
            List({TDifferenceKind::Missing, row.Db, row.Key, 0, 0, FKeyOf.Text(row), {}});
            TakeOver(row);
        }
        FRepair.Deletes.emplace_back();
        for (const auto& [k, row] : FExtra) {
            ++FResult.Extra;
            List({TDifferenceKind::Extra, row.Db, row.Key, 0, 0, FKeyOf.Text(row), {}});
            if (FRequest.Repair)
                FRepair.Deletes.back().push_back({TLogOperation{0, FTable.Name, 'D', row.Db, row.Key}, {}});
        }
    }

    void List(TRowDifference d) {
        if (FResult.Rows.size() < FRequest.ListLimit) FResult.Rows.push_back(std::move(d));
        else ++FResult.RowsNotListed;
    }

    void TakeOver(const TRow& row) {
        if (!FRequest.Repair) return;
        TRepairOperation r;
        r.Op = {0, FTable.Name, 'S', row.Db, row.Key};
        for (std::size_t i = 0; i < FColumns.size(); ++i)
            r.Values.push_back(logtransport::MakeValue(FColumns[i].Name, 0, {}, row.Values[i]));
        FRepair.TakeOvers.push_back(std::move(r));
    }

    // A row of one side, by key (rows of a keyless table keep theirs apart).
    void Park(std::map<std::string, TRow>& parked, const TRow& row) {
        parked.emplace(FKey.Empty() ? "#" + std::to_string(FUnkeyed++) : FKeyOf.Bytes(row), row);
    }

    const TSides& FSides;
    TFIBTransaction* FSenderTran;
    TFIBTransaction* FReceiverTran;
    const TRequest& FRequest;
    const itemtables::TItemTable& FTable;
    TRepair& FRepair;
    const rowkey::TRowKey FKey;
    std::vector<TCaptureField> FColumns;
    TKeyColumns FKeyOf{FColumns, {}};
    std::string FSql;
    TTableComparison FResult;
    std::map<std::string, TRow> FMissing, FExtra;
    std::int64_t FUnkeyed = 0;
};

// The repair file: the take-overs, then the deletes, the last table's first; numbered from
// the item's next take-over id and recorded in its history. Gives how many it wrote.
std::int64_t WriteRepair(const TSides& sides, const TRequest& request, TRepair& repair, std::int32_t position) {
    std::vector<TRepairOperation> all = std::move(repair.TakeOvers);
    for (auto d = repair.Deletes.rbegin(); d != repair.Deletes.rend(); ++d)
        for (auto& op : *d) all.push_back(std::move(op));
    if (all.empty()) return 0;
    const std::int32_t first =
        takeover::FirstId(sides.Config, sides.ConfigTran, request.Item, static_cast<long long>(all.size()));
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
    return static_cast<std::int64_t>(all.size());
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

    const auto senderTran = ReadTransaction(sides.Sender);
    const auto receiverTran = ReadTransaction(sides.Receiver);
    const long long senderId = preparedside::Require(sides.Sender, senderTran.get(), "sender");
    const long long receiverId = preparedside::Require(sides.Receiver, receiverTran.get(), "receiver");
    if (senderId == receiverId)
        throw EFIBError("The receiver is the sender: both are database object " + std::to_string(senderId));

    TComparison result;
    TRepair repair;
    for (const itemtables::TItemTable& table : tables) {
        if (progress) progress("Comparing table " + table.Name);
        result.Tables.push_back(
            TTableCompare(sides, senderTran.get(), receiverTran.get(), request, table, repair).Run(position));
    }
    senderTran->Commit();
    receiverTran->Commit();
    if (request.Repair) result.RepairOperations = WriteRepair(sides, request, repair, position);
    return result;
}

}  // namespace compare
