/*
 * Finds the key that names a table's rows and builds the statement that gives existing rows their
 * row identities. ReadRowKey reads one catalog row per segment of each active, unique,
 * non-expression index outside the replication's own. It groups the segments by index name, in
 * index-name order. It drops candidates that have a nullable non-primary column or a column that
 * cannot be written unquoted. From the rest it picks the best by rank. InitialIdentityStatement
 * turns the chosen key into a single update.
 */
#include "engine/RowKey.h"

#include <algorithm>
#include <map>

#include "engine/SqlText.h"
#include "fib/FIBQuery.h"

namespace rowkey {

namespace {

// One unique index being considered; AllNotNull stays true until a column outside a primary key
// turns out nullable.
struct TCandidate {
    TRowKey Key;
    bool Primary = false;
    bool AllNotNull = true;
};

// A scale other than 0 rules these types out.
bool IsIntegerColumn(int type, int scale) { return (type == 7 || type == 8) && scale == 0; }

}  // namespace

TRowKey ReadRowKey(TFIBDatabase* db, TFIBTransaction* tr, const std::string& table) {
    TFIBQuery q(db, tr);
    q.SetParamCheck(false);
    q.SetSQL(
        "select i.rdb$index_name as IX, rc.rdb$constraint_type as CT, s.rdb$field_name as FN, "
        "f.rdb$field_type as FT, f.rdb$field_scale as FS, rf.rdb$null_flag as N1, f.rdb$null_flag as N2 "
        "from rdb$indices i join rdb$index_segments s on s.rdb$index_name = i.rdb$index_name "
        "left join rdb$relation_constraints rc on rc.rdb$index_name = i.rdb$index_name "
        "join rdb$relation_fields rf on (rf.rdb$relation_name = i.rdb$relation_name) and "
        "(rf.rdb$field_name = s.rdb$field_name) "
        "join rdb$fields f on f.rdb$field_name = rf.rdb$field_source "
        "where (i.rdb$relation_name = " +
        fib::DoubleQuoted(table) +
        ") and (i.rdb$unique_flag = 1) and ((i.rdb$index_inactive is null) or (i.rdb$index_inactive = 0)) "
        "and (i.rdb$expression_blr is null) and not (i.rdb$index_name starting with \"DD_REPL_\") "
        "order by i.rdb$index_name, s.rdb$field_position");
    q.ExecQuery();
    std::map<std::string, TCandidate> candidates;  // by index name
    std::vector<std::string> order;
    while (!q.Eof()) {
        const std::string index = fib::Trim(q.FieldByName("IX").AsString());
        auto found = candidates.find(index);
        if (found == candidates.end()) {
            found = candidates.emplace(index, TCandidate{}).first;
            order.push_back(index);
        }
        TCandidate& c = found->second;
        c.Primary = fib::Trim(q.FieldByName("CT").AsString()) == "PRIMARY KEY";
        const bool notNull = (!q.FieldByName("N1").IsNull() && q.FieldByName("N1").AsInteger() == 1) ||
                             (!q.FieldByName("N2").IsNull() && q.FieldByName("N2").AsInteger() == 1);
        // A primary key's columns count as not null even when neither null flag is set.
        if (!notNull && !c.Primary) c.AllNotNull = false;
        c.Key.Columns.push_back(fib::Trim(q.FieldByName("FN").AsString()));
        // Recomputed for each segment, so a second column makes it false.
        c.Key.SingleInteger =
            c.Key.Columns.size() == 1 &&
            IsIntegerColumn(q.FieldByName("FT").AsInteger(), q.FieldByName("FS").IsNull() ? 0 : q.FieldByName("FS").AsInteger());
        q.Next();
    }
    q.Close();

    const TCandidate* best = nullptr;
    // A single-column integer unique key (2) outranks a composite primary key (1), and the strict
    // > below keeps the earlier index name on ties.
    auto rank = [](const TCandidate& c) { return (c.Key.SingleInteger ? 2 : 0) + (c.Primary ? 1 : 0); };
    for (const auto& index : order) {
        const TCandidate& c = candidates.at(index);
        // A column whose name the statements could not write unquoted rules the key out.
        if (!c.AllNotNull || !std::all_of(c.Key.Columns.begin(), c.Key.Columns.end(), sqltext::IsPlainIdentifier)) continue;
        if (!best || rank(c) > rank(*best)) best = &c;
    }
    // No usable candidate gives an empty key.
    return best ? best->Key : TRowKey{};
}

std::string ColumnList(const TRowKey& key) {
    std::string list;
    // Columns {"DOC", "POS"} give "DOC, POS".
    for (const auto& column : key.Columns) list += (list.empty() ? "" : ", ") + column;
    return list;
}

std::string InitialIdentityStatement(const std::string& table, const std::string& replDb, const TRowKey& key) {
    const std::string head = "update " + table + " set DD_REPL_DB=" + replDb + ", DD_REPL_KEY=";
    if (key.SingleInteger) return head + key.Columns.front();
    const std::string numbered = head + "(select gen_id(DD_REPL_GEN_" + table + ",1) from rdb$database)";
    // Without a key the generator numbers rows in the order the server visits them; with one,
    // "order by" makes equal keys get equal numbers in every database.
    if (key.Empty()) return numbered;
    return numbered + " order by " + ColumnList(key);
}

}  // namespace rowkey
