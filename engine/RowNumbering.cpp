#include "engine/RowNumbering.h"

#include <string>

#include "engine/FailureMessage.h"
#include "engine/Replicator.h"
#include "engine/SchemaObjects.h"
#include "engine/SqlText.h"
#include "fib/FIBError.h"
#include "fib/FIBQuery.h"

namespace numbering {

namespace {

// A row's place (rdb$db_key) as a literal the server compares with rdb$db_key.
std::string DbKeyLiteral(const std::string& bytes) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string literal = "x'";
    for (unsigned char c : bytes) {
        literal += kDigits[c >> 4];
        literal += kDigits[c & 15];
    }
    return literal + "'";
}

std::string Assignment(const std::string& replDb, const rowkey::TRowKey& key, const std::string& number) {
    return "DD_REPL_DB=" + replDb + ", DD_REPL_KEY=" + (key.SingleInteger ? key.Columns.front() : number);
}

// The refused row named by its key values, or by its number in the numbering's order.
std::string RowName(TReplicator& r, const std::string& table, const rowkey::TRowKey& key, const std::string& where,
                    const std::string& number) {
    if (key.Empty()) return "the row numbered " + number + " in storage order";
    std::string columns;
    for (const auto& column : key.Columns)
        columns += (columns.empty() ? "" : " || \", \" || ") + std::string("\"") + column + "=\" || coalesce(trim(cast(" +
                   column + " as varchar(255))), \"null\")";
    const auto names = work::Values(r, "select " + columns + " as ROW_NAME from " + table + where, "ROW_NAME");
    return names.empty() ? "the row numbered " + number : names.front();
}

long long Number(TReplicator& r, const std::string& sql) {
    const auto values = work::Values(r, sql, "N");
    return values.empty() || values.front().empty() ? 0 : std::stoll(values.front());
}

}  // namespace

std::vector<TRefusedRow> NumberRows(TReplicator& r, const std::string& table, const std::string& replDb,
                                    const rowkey::TRowKey& key) {
    const std::string generator = "DD_REPL_GEN_" + table;
    const long long base = Number(r, "select gen_id(" + generator + ",0) as N from rdb$database");
    try {
        work::Execute(r, rowkey::InitialIdentityStatement(table, replDb, key));
        return {};
    } catch (const EFIBInterBaseError&) {
        // The server undid the statement; the rows are numbered one by one below.
    }
    // Each row's update is a block of its own: a refused one is undone alone and reported.
    const std::string order = key.Empty() || key.SingleInteger ? "" : " order by " + rowkey::ColumnList(key);
    std::vector<std::pair<std::string, std::string>> refusedPlaces;  // rdb$db_key bytes, number
    {
        TFIBQuery q(r.WorkDB(), r.Tran());
        q.SetParamCheck(false);
        q.SetSQL("execute block returns (DBK char(8) character set octets, N integer) as "
                 "declare variable K char(8) character set octets; "
                 "begin N = " + std::to_string(base) + "; "
                 "for select rdb$db_key from " + table + order + " into :K do begin "
                 "N = N + 1; "
                 "begin update " + table + " set " + Assignment(replDb, key, ":N") + " where rdb$db_key = :K; "
                 "when any do begin DBK = :K; suspend; end end "
                 "end end");
        for (q.ExecQuery(); !q.Eof(); q.Next())
            refusedPlaces.emplace_back(q.FieldByName("DBK").AsString(), q.FieldByName("N").AsString());
        q.Close();
    }
    // The generator goes on after the numbers given, as after the whole statement.
    if (!key.SingleInteger) {
        const long long last = base + Number(r, "select count(*) as N from " + table);
        if (Number(r, "select gen_id(" + generator + ",0) as N from rdb$database") < last)
            work::Execute(r, "set generator " + generator + " to " + std::to_string(last));
    }
    std::vector<TRefusedRow> refused;
    for (const auto& [place, number] : refusedPlaces) {
        const std::string where = " where rdb$db_key = " + DbKeyLiteral(place);
        try {
            // Run again alone, for the server's reason; a row it takes now is numbered.
            work::Execute(r, "update " + table + " set " + Assignment(replDb, key, number) + where);
        } catch (const EFIBInterBaseError& e) {
            refused.push_back({RowName(r, table, key, where, number), failure::OneLine(e.what())});
        }
    }
    return refused;
}

std::string RefusedRowsText(const std::string& table, const std::vector<TRefusedRow>& refused) {
    std::string rows;
    for (const auto& row : refused) rows += (rows.empty() ? "" : "; ") + row.Row + " (" + row.Reason + ")";
    return "Table " + table + ": " + std::to_string(refused.size()) +
           " existing row(s) could not be changed to take a row identity, and the other rows have theirs. Each of "
           "these rows gets its identity at its first change and travels then to the receivers, which take it "
           "over by key: " +
           rows;
}

}  // namespace numbering
