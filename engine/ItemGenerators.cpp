/*
 * Keeps the per-item list of user generators in DD_REPL_GENERATORS of the configuration database,
 * and moves generator values between databases. An export reads the work database's values with
 * ReadValues. An import first checks with RequirePresent that the receiver has each generator the
 * file carries. After the last operations, Raise brings each receiver generator up to at least the
 * sender's value. Names are matched to the work catalogue exactly, else ignoring ASCII letter
 * case, and the catalogue's spelling is used in the gen_id statements. The table and its key
 * generator are added when the configuration database lacks them.
 */
#include "engine/ItemGenerators.h"

#include <algorithm>
#include <limits>

#include "engine/MetadataAddition.h"
#include "engine/Replicator.h"
#include "engine/SqlText.h"
#include "fib/FIBError.h"
#include "fib/FIBQuery.h"

namespace itemgenerators {

namespace {

// The table as a configuration database made by an earlier version gets it: the installer's
// table without the foreign key, which would need the items table to itself.
const char* const kCreateTable =
    "create table DD_REPL_GENERATORS (ID integer not null, REPL_ITEM_ID integer not null, NAME varchar(31) not "
    "null, constraint PK_DD_REPL_GENERATORS primary key (ID), constraint UQ_DD_REPL_GENERATORS_NAME unique "
    "(REPL_ITEM_ID, NAME))";

// True when the query yields at least one row.
bool Exists(TFIBDatabase& db, TFIBTransaction& tr, const std::string& sql) {
    TFIBQuery q(&db, &tr);
    q.SetSQL(sql);
    q.ExecQuery();
    return !q.Eof();
}

bool HasKeyGenerator(TFIBDatabase& config, TFIBTransaction& tr) {
    return Exists(config, tr,
                  std::string("select 1 from RDB$GENERATORS where RDB$GENERATOR_NAME = '") + kKeyGenerator + "'");
}

// Names are trimmed of the padding that fixed-width catalogue columns carry. q is closed before it
// is returned.
std::vector<std::string> Names(TFIBQuery& q) {
    std::vector<std::string> names;
    for (q.ExecQuery(); !q.Eof(); q.Next()) names.push_back(fib::Trim(q.Fields(0).AsString()));
    q.Close();
    return names;
}

// A generator in a statement of dialect 3, where a quoted name is taken exactly and a
// 64-bit value comes whole.
std::int64_t GenId(TFIBDatabase& work, TFIBTransaction& tr, const std::string& name, std::int64_t step) {
    TFIBQuery q(&work, &tr);
    q.SetParamCheck(false);
    q.SetSQLDialect(3);
    // The name is double-quoted, so it must match the catalogue's spelling exactly, as InCatalogue
    // supplies it. A step of 0 reads the value without changing it; any other step adds to the
    // value and returns the new one.
    q.SetSQL("select gen_id(\"" + name + "\", " + std::to_string(step) + ") from rdb$database");
    q.ExecQuery();
    return q.Fields(0).AsInt64();
}

// The catalogue's spelling of each value's generator (the same name, else the one equal to
// it but for letter case); names the catalogue lacks go to missing.
std::vector<TGeneratorValue> InCatalogue(TFIBDatabase& work, TFIBTransaction& tr, std::vector<TGeneratorValue> values,
                                         std::vector<std::string>& missing) {
    // The catalogue holds user generators only, so a replication or system generator never
    // matches.
    const std::vector<std::string> catalogue = UserGenerators(work, tr);
    for (auto& v : values) {
        // The exact spelling is tried first, so when two generators differ only in letter case the
        // one with the same name wins.
        auto same = std::find(catalogue.begin(), catalogue.end(), v.Name);
        if (same == catalogue.end())
            same = std::find_if(catalogue.begin(), catalogue.end(),
                                [&](const std::string& c) { return fib::UpperAscii(c) == fib::UpperAscii(v.Name); });
        if (same == catalogue.end())
            missing.push_back(v.Name);
        else
            v.Name = *same;
    }
    return values;
}

// Joins names as "A, B, C"; gives an empty text for none.
std::string CommaList(const std::vector<std::string>& names) {
    std::string list;
    for (const auto& name : names) list += (list.empty() ? "" : ", ") + name;
    return list;
}

}  // namespace

bool HasTable(TFIBDatabase& config, TFIBTransaction& tr) {
    return Exists(config, tr, std::string("select 1 from RDB$RELATIONS where RDB$RELATION_NAME = '") + kTable + "'");
}

void EnsureTable(TFIBDatabase& config) {
    // The callback lists only what is absent, so a database that already has both objects gets no
    // statement.
    metadata::AddMissing(config, [&](TFIBTransaction& tr) {
        std::vector<std::string> statements;
        if (!HasTable(config, tr)) statements.push_back(kCreateTable);
        if (!HasKeyGenerator(config, tr)) statements.push_back(std::string("create generator ") + kKeyGenerator);
        return statements;
    });
}

std::vector<std::string> ForItem(TFIBDatabase& config, TFIBTransaction& tr, std::int32_t item) {
    // A configuration database without the table has no generators for any item, rather than
    // failing.
    if (!HasTable(config, tr)) return {};
    TFIBQuery q(&config, &tr);
    q.SetSQL("select NAME from DD_REPL_GENERATORS where REPL_ITEM_ID = :Item order by NAME");
    q.ParamByName("Item").SetAsInteger(item);
    return Names(q);
}

namespace {

// The generators of the items whose column (PUBLISHER_ID or SUBSCRIBER_ID) is database.
std::vector<TItemGenerator> ItemsOf(TFIBDatabase& config, TFIBTransaction& tr, const std::string& column,
                                    std::int32_t database) {
    std::vector<TItemGenerator> named;
    if (!HasTable(config, tr)) return named;
    TFIBQuery q(&config, &tr);
    // column is spliced into the text; SentBy and ReceivedBy pass the only two values used. Rows
    // come ordered by item, then by name.
    q.SetSQL("select g.REPL_ITEM_ID, g.NAME from DD_REPL_GENERATORS g join DD_REPL_ITEMS i on i.ID = g.REPL_ITEM_ID "
             "where i." + column + " = :Db order by g.REPL_ITEM_ID, g.NAME");
    q.ParamByName("Db").SetAsInteger(database);
    for (q.ExecQuery(); !q.Eof(); q.Next()) named.push_back({q.Fields(0).AsInteger(), fib::Trim(q.Fields(1).AsString())});
    return named;
}

}  // namespace

std::vector<TItemGenerator> SentBy(TFIBDatabase& config, TFIBTransaction& tr, std::int32_t sender) {
    return ItemsOf(config, tr, "PUBLISHER_ID", sender);
}

std::vector<TItemGenerator> ReceivedBy(TFIBDatabase& config, TFIBTransaction& tr, std::int32_t receiver) {
    return ItemsOf(config, tr, "SUBSCRIBER_ID", receiver);
}

bool IsReplicationGenerator(const std::string& name) {
    // Trimmed and ASCII-uppercased before comparing. rfind at position 0 tests whether the name
    // starts with DD_REPL_GEN_.
    const std::string upper = fib::UpperAscii(fib::Trim(name));
    return upper == "DD_SEMAPHORE" || upper == "DD_LOG_ID_GEN" || upper == "DD_ID_VALUE" ||
           upper.rfind("DD_REPL_GEN_", 0) == 0;
}

std::vector<std::string> UserGenerators(TFIBDatabase& work, TFIBTransaction& tr) {
    TFIBQuery q(&work, &tr);
    // A null system flag counts as 0, a user generator. Replication generators are removed
    // afterwards by name.
    q.SetSQL("select RDB$GENERATOR_NAME from RDB$GENERATORS where coalesce(RDB$SYSTEM_FLAG, 0) = 0 order by 1");
    std::vector<std::string> names = Names(q);
    names.erase(std::remove_if(names.begin(), names.end(), IsReplicationGenerator), names.end());
    return names;
}

std::int64_t Value(TFIBDatabase& work, TFIBTransaction& tr, const std::string& name) { return GenId(work, tr, name, 0); }

// Returns the value before raising and never lowers a generator. When it is already at or above
// value, the loop does not run.
std::int64_t RaiseTo(TFIBDatabase& work, TFIBTransaction& tr, const std::string& name, std::int64_t value) {
    const std::int64_t before = Value(work, tr, name);
    // Steps of at most the largest 64-bit number: the distance from a negative value may be larger.
    for (std::int64_t now = before; now < value;) {
        // The distance is computed in unsigned arithmetic because it can exceed the signed range.
        // For example, from -10 to INT64_MAX the first step is capped at INT64_MAX and reaches
        // INT64_MAX-10; a second step of 10 finishes. The loop tests the value gen_id returns.
        const auto distance = static_cast<std::uint64_t>(value) - static_cast<std::uint64_t>(now);
        const auto step = static_cast<std::int64_t>(
            std::min<std::uint64_t>(distance, static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())));
        now = GenId(work, tr, name, step);
    }
    return before;
}

std::vector<TGeneratorValue> ReadValues(TReplicator& r, TFIBTransaction& tr, std::int32_t item) {
    std::vector<TGeneratorValue> values;
    // Names come from the configuration database in its own transaction; values come from the work
    // database in tr.
    for (const auto& name : ForItem(*r.ConfigDB(), *r.CfgTran(), item)) values.push_back({name, 0});
    if (values.empty()) return values;
    std::vector<std::string> missing;
    values = InCatalogue(*r.WorkDB(), tr, std::move(values), missing);
    if (!missing.empty())
        throw EFIBError("Item " + std::to_string(item) + " names generator(s) " + CommaList(missing) +
                        " that this database does not have; nothing was exported. Create them here, or take them "
                        "out of the item (quillon-cli config generator remove " +
                        std::to_string(item) + " NAME)");
    // Values are read only after every name has been found, so a missing generator stops the
    // export before any value is read.
    for (auto& v : values) v.Value = Value(*r.WorkDB(), tr, v.Name);
    return values;
}

void RequirePresent(TReplicator& r, const std::vector<TGeneratorValue>& values) {
    // With no values, the catalogue is not read.
    if (values.empty()) return;
    std::vector<std::string> missing;
    InCatalogue(*r.WorkDB(), *r.Tran(), values, missing);
    if (!missing.empty())
        throw EFIBError("The log-transport file carries the value of generator(s) " + CommaList(missing) +
                        " of its sender, which this database does not have, so its own numbers could fall behind "
                        "the sender's; nothing was loaded. Create them here (create generator NAME) and import the "
                        "file again");
}

void Raise(TReplicator& r, const std::vector<TGeneratorValue>& values) {
    std::vector<std::string> missing;
    for (const auto& v : InCatalogue(*r.WorkDB(), *r.Tran(), values, missing)) {
        const std::int64_t before = RaiseTo(*r.WorkDB(), *r.Tran(), v.Name, v.Value);
        // Progress is reported only for generators that actually moved.
        if (before < v.Value)
            r.ReportProgress("Generator " + v.Name + " raised from " + std::to_string(before) + " to " +
                             std::to_string(v.Value));
    }
    // RequirePresent raises the refusal for the names that the catalogue no longer has.
    if (!missing.empty()) RequirePresent(r, values);  // dropped since the check: say so
}

std::vector<std::string> MissingAtReceiver(TReplicator& r, std::int32_t own) {
    std::vector<std::string> sentences;
    for (const auto& g : ReceivedBy(*r.ConfigDB(), *r.CfgTran(), own)) {
        std::vector<std::string> missing;
        // Each generator the receiver is meant to get is checked on its own. The result holds one
        // sentence per missing generator and is empty when all are present.
        InCatalogue(*r.WorkDB(), *r.Tran(), {{g.Name, 0}}, missing);
        if (!missing.empty())
            sentences.push_back("Item " + std::to_string(g.Item) + " carries generator " + g.Name +
                                ", which this database does not have: its files are refused until the generator is "
                                "created here");
    }
    return sentences;
}

}  // namespace itemgenerators
