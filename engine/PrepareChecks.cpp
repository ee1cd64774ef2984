/*
 * Reads the work database's catalogue once into a TCatalogue and checks the publisher's configured
 * flow fields, the items' generators and the database itself against it, changing nothing in
 * either database. ReadCatalogue has to run first: every check reads only the catalogue it built,
 * and only ReadCatalogue and FindReservedNames send statements, all on the work transaction. Each
 * check returns a list of sentences. Single causes are dropped when they repeat, and names that
 * need quotes, array columns and computed columns are gathered into one sentence per kind.
 * JoinCauses then puts one cause on each line.
 */
#include "engine/PrepareChecks.h"

#include <algorithm>

#include "engine/CaptureTriggers.h"
#include "engine/Replicator.h"
#include "engine/SchemaObjects.h"
#include "engine/SqlText.h"
#include "fib/FIBError.h"
#include "fib/FIBQuery.h"

namespace checks {

namespace {

// Joins the names with ", " and no separator before the first; {"A.X", "B.Y"} gives "A.X, B.Y",
// and an empty list gives "".
std::string CommaList(const std::vector<std::string>& names) {
    std::string list;
    for (const auto& name : names) list += (list.empty() ? "" : ", ") + name;
    return list;
}

bool Contains(const std::vector<std::string>& list, const std::string& name) {
    return std::find(list.begin(), list.end(), name) != list.end();
}

// The catalogue's spelling of a name that matches it in another letter case, or "".
template <class TNames, class TName>
std::string OtherCase(const TNames& names, const std::string& wanted, TName nameOf) {
    // The comparison upper-cases ASCII letters only, and an exact match counts as well. Callers
    // that want another spelling therefore call it only after the exact lookup failed.
    for (const auto& item : names)
        if (fib::UpperAscii(nameOf(item)) == fib::UpperAscii(wanted)) return nameOf(item);
    return {};
}

// The hint about the catalogue's spelling is added only when OtherCase found a name that differs
// only in letter case.
std::string NotThere(const std::string& what, const std::string& otherCase) {
    return otherCase.empty() ? what + ", which the database does not have"
                             : what + ", which the database does not have: its name there is " + otherCase +
                                   " (flows name tables and columns as the catalogue spells them)";
}

// The lookup is exact and case-sensitive. A missing table gives nullptr, the same as a missing
// column.
const TColumn* FindColumn(const TCatalogue& c, const std::string& table, const std::string& column) {
    const auto t = c.Tables.find(table);
    if (t == c.Tables.end()) return nullptr;
    for (const auto& col : t->second)
        if (col.Name == column) return &col;
    return nullptr;
}

// Why the flow's table is not a table of the database, or "".
std::string TableProblem(const TCatalogue& c, const TFlowField& f) {
    const std::string what = "Data flow \"" + f.Flow + "\" names table " + f.Table;
    // This check comes before the catalogue lookup: the log tables of a prepared database are real
    // tables and would otherwise pass.
    if (IsLogTable(f.Table)) return what + ", one of the replication's own tables, which are never captured";
    if (c.Tables.count(f.Table)) return {};
    // ReadCatalogue keeps views out of Tables, so a view already failed the lookup above and is
    // named here rather than as missing.
    if (Contains(c.Views, f.Table)) return what + ", which is a view: only tables are captured";
    return NotThere(what, OtherCase(c.Tables, f.Table, [](const auto& t) { return t.first; }));
}

// Why the flow's column, or its lookup, cannot be captured, or "".
std::string FieldProblem(const TCatalogue& c, const TFlowField& f) {
    const TCaptureField& field = f.Field;
    const std::string what = "Data flow \"" + f.Flow + "\" names column " + f.Table + "." + field.Name;
    if (!FindColumn(c, f.Table, field.Name))
        return NotThere(what, OtherCase(c.Tables.at(f.Table), field.Name, [](const TColumn& col) { return col.Name; }));
    if (!field.IsReference()) return {};
    const std::string lookup = what + " with the lookup " + field.RefTableName + "." + field.RefFieldName;
    // The lookup's table and column get no case hint: either one may be the missing part.
    if (!FindColumn(c, field.RefTableName, field.RefFieldName)) return NotThere(lookup, {});
    // UniqueColumns holds only single-segment unique indexes. A column that is unique only
    // together with others therefore fails here.
    if (!Contains(c.UniqueColumns, field.RefTableName + "." + field.RefFieldName))
        return lookup + ", which no unique key of " + field.RefTableName +
               " covers alone: a change would fail the user's statement where two rows share the value";
    return {};
}

// Whether the server takes the select; preparing it changes nothing.
bool Parses(TReplicator& r, const std::string& sql) {
    // Only server errors mean "does not parse". Any other exception passes to the caller.
    try {
        TFIBQuery q(r.WorkDB(), r.Tran());
        q.SetParamCheck(false);
        q.SetSQL(sql);
        q.Prepare();
        return true;
    } catch (const EFIBInterBaseError&) {
        return false;
    }
}

// The plain names of table and its columns that are reserved words: one select naming them
// all, and only where it fails, one per name.
void FindReservedNames(TReplicator& r, const std::string& table, const std::vector<TColumn>& columns,
                       std::vector<std::string>& reserved) {
    // Tables whose names are not plain upper-case identifiers are not probed, and neither are
    // their columns; DatabaseProblems already lists those tables as needing quotes.
    if (!sqltext::IsPlainIdentifier(table) || fib::UpperAscii(table) != table) return;
    // The leading 1 keeps the select valid when no column has a plain name. For ORDERS(ID, VALUE)
    // the select is "select first 0 1, ID, VALUE from ORDERS". If it fails and "select first 0 1
    // from ORDERS" parses, only the VALUE probe fails, which gives "ORDERS.VALUE".
    std::string list = "1";
    for (const auto& column : columns)
        if (sqltext::IsPlainIdentifier(column.Name)) list += ", " + column.Name;
    if (Parses(r, "select first 0 " + list + " from " + table)) return;
    // When even the bare select fails, the table name itself is recorded and its columns are not
    // probed one by one.
    if (!Parses(r, "select first 0 1 from " + table)) {
        reserved.push_back(table);
        return;
    }
    for (const auto& column : columns)
        if (sqltext::IsPlainIdentifier(column.Name) && !Parses(r, "select first 0 " + column.Name + " from " + table))
            reserved.push_back(table + "." + column.Name);
}

void AddIfAny(std::vector<std::string>& causes, const std::string& start, const std::vector<std::string>& names) {
    if (!names.empty()) causes.push_back(start + CommaList(names));
}

}  // namespace

// The names match exactly and in upper case only.
bool IsLogTable(const std::string& table) {
    return table == "DD_LOG" || table == "DD_LOG_VALUES" || table == "DD_TMP_LOG" || table == "DD_TMP_LOG_VALUES" ||
           table == "DD_LOADED_LOG" || table == "DD_LOADED_RANGES" || table == "DD_CONFLICTS" || table == "DD_CONFLICT_VALUES";
}

TCatalogue ReadCatalogue(TReplicator& r) {
    TCatalogue c;
    const auto dialect = work::Values(r, "select mon$sql_dialect as D from mon$database", "D");
    // With no row from the monitoring table the dialect counts as 1, so DatabaseProblems then
    // reports nothing about it.
    c.Dialect = dialect.empty() ? 1 : std::stoi(dialect.front());
    TFIBQuery q(r.WorkDB(), r.Tran());
    q.SetParamCheck(false);
    // The left joins give a table without fields a single row whose NAME is null, and a view has
    // non-null VIEW_BLR on each of its rows. rdb$system_flag = 0 leaves the system tables out.
    q.SetSQL(
        "select r.rdb$relation_name as TABLE_NAME, rf.rdb$field_name as NAME, r.rdb$view_blr as VIEW_BLR, "
        "f.rdb$computed_blr as COMPUTED, f.rdb$dimensions as DIMENSIONS from rdb$relations r left join "
        "rdb$relation_fields rf on rf.rdb$relation_name = r.rdb$relation_name left join rdb$fields f on "
        "f.rdb$field_name = rf.rdb$field_source where r.rdb$system_flag = 0");
    for (q.ExecQuery(); !q.Eof(); q.Next()) {
        const std::string table = fib::Trim(q.FieldByName("TABLE_NAME").AsString());
        if (!q.FieldByName("VIEW_BLR").IsNull()) {
            // A view comes once per column, so Contains keeps it in Views only once.
            if (!Contains(c.Views, table)) c.Views.push_back(table);
            continue;
        }
        // operator[] creates the entry before the null check, so a table without columns still
        // appears in Tables.
        auto& columns = c.Tables[table];
        if (q.FieldByName("NAME").IsNull()) continue;
        // Computed holds when the field source has computed BLR. Array holds only for a positive
        // dimension count.
        columns.push_back({fib::Trim(q.FieldByName("NAME").AsString()), !q.FieldByName("COMPUTED").IsNull(),
                           !q.FieldByName("DIMENSIONS").IsNull() && q.FieldByName("DIMENSIONS").AsInteger() > 0});
    }
    // The query is closed before FindReservedNames sends its own statements on the same
    // transaction.
    q.Close();
    for (const auto& [table, columns] : c.Tables) FindReservedNames(r, table, columns, c.ReservedNames);
    c.Generators = itemgenerators::UserGenerators(*r.WorkDB(), *r.Tran());
    // Grouping by index with count(*) = 1 keeps single-segment unique indexes, so min() is just
    // that one field. Both names are trimmed, as the catalogue pads them with spaces.
    c.UniqueColumns = work::Values(
        r,
        "select trim(i.rdb$relation_name) || \".\" || trim(min(s.rdb$field_name)) as NAME from rdb$indices i join "
        "rdb$index_segments s on s.rdb$index_name = i.rdb$index_name where i.rdb$unique_flag = 1 group by "
        "i.rdb$relation_name, i.rdb$index_name having count(*) = 1",
        "NAME");
    return c;
}

// The query orders rows by table, field and flow. A flow table without fields gives one entry
// whose Field.Name is empty.
std::vector<TFlowField> ReadFlowFields(TReplicator& r, std::int32_t publisher) {
    std::vector<TFlowField> flows;
    capture::EachConfiguredField(
        r,
        "select distinct p.NAME as FLOW, t.NAME as TABLE_NAME, f.NAME, f.REF_TABLE_NAME, f.REF_FIELD_NAME from "
        "DD_REPL_ITEMS i join DD_SUBSCRIPTIONS s on s.REP_ITEM_ID = i.ID join DD_PUBLICATIONS p on p.ID = "
        "s.PUBLICATION_ID join DD_TABLES t on t.PUBLICATION_ID = p.ID left join DD_FIELDS f on f.TABLE_ID = t.ID "
        "where i.PUBLISHER_ID = :Id order by 2, 3, 1",
        publisher, "", [&](TFIBQuery& q, const TCaptureField& f) {
            flows.push_back({fib::Trim(q.FieldByName("FLOW").AsString()), fib::Trim(q.FieldByName("TABLE_NAME").AsString()), f});
        });
    return flows;
}

std::vector<std::string> FlowProblems(const TCatalogue& c, const std::vector<TFlowField>& flows) {
    std::vector<std::string> causes, quoted, arrays, computed;
    for (const auto& f : flows) {
        // A column is checked only when its table passed, so one missing table yields one cause
        // instead of one per column.
        std::string cause = TableProblem(c, f);
        if (cause.empty() && !f.Field.Name.empty()) cause = FieldProblem(c, f);
        // The same sentence from several rows is kept once, in first-seen order.
        if (!cause.empty() && !Contains(causes, cause)) causes.push_back(cause);
        if (f.Field.Name.empty()) continue;
        const std::string name = f.Table + "." + f.Field.Name;
        const TColumn* column = FindColumn(c, f.Table, f.Field.Name);
        // Lower case is flagged only for a column that exists under exactly this name. A missing
        // one was already reported by FieldProblem, with its spelling.
        const bool lowerCase = column && fib::UpperAscii(f.Field.Name) != f.Field.Name;
        if ((!sqltext::IsPlainIdentifier(f.Field.Name) || lowerCase || Contains(c.ReservedNames, name) || (f.Field.IsReference() && (!sqltext::IsPlainIdentifier(f.Field.RefTableName) ||
                                                                             !sqltext::IsPlainIdentifier(f.Field.RefFieldName)))) &&
            !Contains(quoted, name))
            quoted.push_back(name);
        // Array and computed columns are gathered only for columns the catalogue has.
        if (column) {
            if (column->Array && !Contains(arrays, name)) arrays.push_back(name);
            if (column->Computed && !Contains(computed, name)) computed.push_back(name);
        }
    }
    // The gathered sentences come after all single causes, in the order quotes, arrays, computed,
    // and each appears only when its list is not empty.
    AddIfAny(causes,
             "Configured columns or their lookups whose names need quotes cannot be captured; mend the data flows, "
             "nothing was changed: ",
             quoted);
    AddIfAny(causes, "Array columns cannot be captured; take them out of the data flows, nothing was changed: ", arrays);
    AddIfAny(causes,
             "Computed columns cannot travel (the receiver computes them itself); take them out of the data flows, "
             "nothing was changed: ",
             computed);
    return causes;
}

// A generator that exists under another letter case counts as present here, so only a name missing
// in every case is reported.
std::vector<std::string> GeneratorProblems(const TCatalogue& c, const std::vector<itemgenerators::TItemGenerator>& named) {
    std::vector<std::string> causes;
    for (const auto& g : named)
        if (OtherCase(c.Generators, g.Name, [](const std::string& name) { return name; }).empty())
            causes.push_back("Item " + std::to_string(g.Item) + " names generator " + g.Name +
                             ", which the database does not have, so its exports would fail; create the generator "
                             "or take it out of the item (quillon-cli config generator remove " +
                             std::to_string(g.Item) + " " + g.Name + "), nothing was changed");
    return causes;
}

std::vector<std::string> DatabaseProblems(const TCatalogue& c) {
    std::vector<std::string> causes;
    // Any dialect but 1 is one cause. The table checks still run, so all causes are reported
    // together.
    if (c.Dialect != 1)
        causes.push_back("The work database is in SQL dialect " + std::to_string(c.Dialect) +
                         "; Quillon's statements and capture triggers are written in dialect 1, so work databases "
                         "must be dialect 1 (create them after SET SQL DIALECT 1), nothing was changed");
    std::vector<std::string> quoted, tooLong;
    for (const auto& [table, columns] : c.Tables) {
        // A table needs quotes when its name is not a plain identifier, is not all upper case, or
        // is a reserved word.
        if (!sqltext::IsPlainIdentifier(table) || fib::UpperAscii(table) != table || Contains(c.ReservedNames, table))
            quoted.push_back(table);
        // A table is too long when its length plus the longest suffix the replication adds to
        // object names exceeds the server's limit. The message gives the allowed table length as
        // the difference of the two.
        if (table.size() + objects::kLongestNameAddition > objects::kMaxObjectNameLength) tooLong.push_back(table);
    }
    AddIfAny(causes,
             "Tables whose names need quotes cannot be prepared for replication; rename them or move them to another "
             "database, nothing was changed: ",
             quoted);
    AddIfAny(causes,
             "Table names longer than " + std::to_string(objects::kMaxObjectNameLength - objects::kLongestNameAddition) +
                 " characters make replication object names longer than the server's " +
                 std::to_string(objects::kMaxObjectNameLength) + " characters: ",
             tooLong);
    return causes;
}

// Like CommaList, but with a line feed between causes; an empty list gives "".
std::string JoinCauses(const std::vector<std::string>& causes) {
    std::string text;
    for (const auto& cause : causes) text += (text.empty() ? "" : "\n") + cause;
    return text;
}

}  // namespace checks
