#include "engine/Compare.h"

#include <algorithm>
#include <map>
#include <memory>
#include <set>

#include "engine/ItemTables.h"
#include "engine/LogTransport.h"
#include "engine/Replicator.h"
#include "engine/RowKey.h"
#include "engine/SchemaObjects.h"
#include "engine/SqlText.h"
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
    std::vector<std::string> Values;
    std::vector<bool> Null;
    std::string KeyText;
};

// One side of a table in identity order.
class TRowStream {
public:
    TRowStream(TFIBDatabase* db, TFIBTransaction* tr, const std::string& sql, std::size_t columns,
               const std::vector<std::size_t>& keyColumns, const std::vector<std::string>& keyNames)
        : FQuery(db, tr), FColumns(columns), FKeyColumns(keyColumns), FKeyNames(keyNames) {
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
        FRow.Null.resize(FColumns);
        for (std::size_t i = 0; i < FColumns; ++i) {
            TFIBField& f = FQuery.Fields(static_cast<int>(i) + 2);
            FRow.Null[i] = f.IsNull();
            FRow.Values[i] = FRow.Null[i] ? std::string() : f.AsString();
        }
        FRow.KeyText.clear();
        for (std::size_t k = 0; k < FKeyColumns.size(); ++k)
            FRow.KeyText += (k ? ", " : "") + FKeyNames[k] + "=" + FRow.Values[FKeyColumns[k]];
        FQuery.Next();
    }

private:
    TFIBQuery FQuery;
    std::size_t FColumns;
    std::vector<std::size_t> FKeyColumns;
    std::vector<std::string> FKeyNames;
    TRow FRow;
    bool FAtEnd = true;
};

struct TRepairOperation {
    TLogOperation Op;
    std::vector<TLogValue> Values;
};

bool SameRow(const TRow& a, const TRow& b, std::vector<std::string>* columns, const std::vector<std::string>& names) {
    bool same = true;
    for (std::size_t i = 0; i < a.Values.size(); ++i)
        if (a.Null[i] != b.Null[i] || a.Values[i] != b.Values[i]) {
            same = false;
            if (columns) columns->push_back(names[i]);
        }
    return same;
}

}  // namespace

TComparison Compare(const TSides& sides, const TRequest& request,
                    const std::function<void(const std::string&)>& progress) {
    using namespace itemtables;
    if (itemtables::ConfigNumber(sides.Config, sides.ConfigTran, "select count(*) from DD_REPL_ITEMS where ID = :Id",
                                 request.Item) == 0)
        throw EFIBError("Replication item " + std::to_string(request.Item) + " does not exist");
    const auto tables = ReferencedFirst(
        ChooseTables(ReadItemTables(sides.Config, sides.ConfigTran, request.Item), request.Tables, request.Item));
    const std::int32_t position = ExportPosition(sides.Config, sides.ConfigTran, request.Item);

    // One consistent read on each side.
    auto ReadTransaction = [](TFIBDatabase* db) {
        auto tr = std::make_unique<TFIBTransaction>(db);
        tr->TRParams() = {"concurrency", "nowait", "read"};
        tr->StartTransaction();
        return tr;
    };
    const auto senderTran = ReadTransaction(sides.Sender);
    const auto receiverTran = ReadTransaction(sides.Receiver);
    const long long senderId = itemtables::RequirePrepared(sides.Sender, senderTran.get(), "sender");
    const long long receiverId = itemtables::RequirePrepared(sides.Receiver, receiverTran.get(), "receiver");
    if (senderId == receiverId)
        throw EFIBError("The receiver is the sender: both are database object " + std::to_string(senderId));

    TComparison result;
    std::vector<TRepairOperation> takeOvers;
    std::vector<std::vector<TRepairOperation>> deletes;  // per table, written in reverse table order
    for (const TItemTable& table : tables) {
        if (progress) progress("Comparing table " + table.Name);
        TTableComparison t;
        t.Table = table.Name;
        // The configured columns, then the key's columns that are not among them.
        const rowkey::TRowKey key = rowkey::ReadRowKey(sides.Sender, senderTran.get(), table.Name);
        std::vector<TCaptureField> columns = table.Fields;
        std::vector<std::size_t> keyColumns;
        for (const auto& k : key.Columns) {
            auto found = std::find_if(columns.begin(), columns.end(),
                                      [&](const TCaptureField& f) { return UpperAscii(f.Name) == UpperAscii(k); });
            if (found == columns.end()) found = columns.insert(columns.end(), TCaptureField{k, "", ""});
            keyColumns.push_back(static_cast<std::size_t>(found - columns.begin()));
        }
        std::vector<std::string> names;
        for (const auto& c : columns) names.push_back(c.Name);
        std::string sql = "select SRC.DD_REPL_DB, SRC.DD_REPL_KEY";
        for (const auto& c : columns) sql += ", " + ValueExpression(c, "SRC");
        sql += " from " + table.Name +
               " SRC where (SRC.DD_REPL_DB is not null) and (SRC.DD_REPL_KEY is not null) order by SRC.DD_REPL_DB, "
               "SRC.DD_REPL_KEY";

        auto Open = [&](TFIBDatabase* db, TFIBTransaction* tr, const char* side) {
            try {
                return std::make_unique<TRowStream>(db, tr, sql, columns.size(), keyColumns, key.Columns);
            } catch (const EFIBInterBaseError& e) {
                throw EFIBError("Table " + table.Name + " at the " + side + " (" + db->DatabaseName() +
                                ") cannot be read with the item's columns: " + Trim(e.what()));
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
            for (std::size_t i = 0; i < columns.size(); ++i) {
                if (row.Values[i].find(kValueTerminator) != std::string::npos)
                    throw EFIBError("Table " + table.Name + ", row (" + std::to_string(row.Db) + "," +
                                    std::to_string(row.Key) + "), field " + names[i] +
                                    ": the value holds the character \"^\", which a log-transport file cannot carry");
                r.Values.push_back({names[i], 0, "", row.Values[i]});
            }
            takeOvers.push_back(std::move(r));
        };
        std::map<std::string, TRow> missing, extra;  // by key text (rows of a keyless table keep theirs apart)
        std::int64_t unkeyed = 0;
        auto Park = [&](std::map<std::string, TRow>& parked, const TRow& row) {
            parked.emplace(key.Empty() ? "#" + std::to_string(unkeyed++) : row.KeyText, row);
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
                if (SameRow(sender->Row(), receiver->Row(), &differing, names)) {
                    ++t.Equal;
                } else {
                    ++t.Differing;
                    for (const auto& c : differing)
                        if (std::find(t.DifferingColumns.begin(), t.DifferingColumns.end(), c) == t.DifferingColumns.end())
                            t.DifferingColumns.push_back(c);
                    List({TDifferenceKind::Differing, sender->Row().Db, sender->Row().Key, 0, 0, sender->Row().KeyText,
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
            SameRow(m->second, e->second, &differing, names);
            List({TDifferenceKind::IdentityMismatch, m->second.Db, m->second.Key, e->second.Db, e->second.Key,
                  m->second.KeyText, differing});
            TakeOver(m->second);
            extra.erase(e);
            m = missing.erase(m);
        }
        for (const auto& [k, row] : missing) {
            ++t.Missing;
            List({TDifferenceKind::Missing, row.Db, row.Key, 0, 0, row.KeyText, {}});
            TakeOver(row);
        }
        deletes.emplace_back();
        for (const auto& [k, row] : extra) {
            ++t.Extra;
            List({TDifferenceKind::Extra, row.Db, row.Key, 0, 0, row.KeyText, {}});
            if (request.Repair) deletes.back().push_back({TLogOperation{0, table.Name, 'D', row.Db, row.Key}, {}});
        }
        t.NotExported = itemtables::WorkNumber(sides.Sender, senderTran.get(),
                               "select count(*) from DD_LOG where (ID > " + std::to_string(position) +
                                   ") and (TABLE_NAME = " + DoubleQuoted(table.Name) + ")");
        t.Waiting = itemtables::WorkNumber(sides.Receiver, receiverTran.get(),
                           "select count(*) from DD_TMP_LOG where TABLE_NAME = " + DoubleQuoted(table.Name));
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
            const std::int32_t first = FirstTakeOverId(sides.Config, sides.ConfigTran, request.Item,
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
            RecordTakeOverFile(sides.Config, sides.ConfigTran, request.Item, first, position);
        }
    }
    return result;
}

}  // namespace compare
