/*
 * Reads and writes the replication configuration kept in the DD_ tables, and offers tables,
 * columns and lookups from a work database's system catalogue. ReadConfiguration fills a
 * TConfiguration one table at a time, in parent-first order, and attaches child rows to their
 * parents through maps from stored IDs to vector positions; a child whose parent is not found is
 * dropped. WriteConfiguration first runs Check, which collects every cause before throwing one
 * ERefused, and refuses a configuration database that is not empty. It then writes databases,
 * flows, tables with their columns, and items, drawing child keys from generators and raising the
 * flow and item generators to the highest ID written. The catalogue queries leave out the
 * replication's own tables, the row-identity columns and computed columns.
 */
#include "engine/Configuration.h"

#include <algorithm>
#include <map>
#include <set>

#include "engine/ConfigurationSql.h"
#include "engine/ItemGenerators.h"
#include "engine/SqlText.h"
#include "fib/FIBFields.h"

namespace quillon::config {

namespace {

// The replication's own tables and the row identity are never replicated: the apply sets
// DD_REPL_DB and DD_REPL_KEY itself.
const std::string kNotLogTable =
    "not (RDB$RELATION_NAME in (\"DD_LOG\", \"DD_LOG_VALUES\", \"DD_TMP_LOG\", \"DD_TMP_LOG_VALUES\", "
    "\"DD_LOADED_LOG\", \"DD_LOADED_RANGES\", \"DD_CONFLICTS\", \"DD_CONFLICT_VALUES\"))";
// Computed columns (those with RDB$COMPUTED_BLR set) are left out along with the row identity,
// because an insert cannot give a computed column a value.
const std::string kWritableColumn =
    "not (rf.RDB$FIELD_NAME in (\"DD_REPL_DB\", \"DD_REPL_KEY\")) and f.RDB$COMPUTED_BLR is null";

// A single-column foreign key of the column whose referenced key has one column too.
const char* const kLookupSQL =
    "select ref_tbl.rdb$relation_name, ref_fld.rdb$field_name\n"
    "from rdb$relation_constraints src_tbl\n"
    "join rdb$index_segments src_fld on src_fld.rdb$index_name = src_tbl.rdb$index_name\n"
    "join rdb$ref_constraints cntr on cntr.rdb$constraint_name = src_tbl.rdb$constraint_name\n"
    "join rdb$relation_constraints ref_tbl on ref_tbl.rdb$constraint_name = cntr.rdb$const_name_uq\n"
    "join rdb$index_segments ref_fld on ref_fld.rdb$index_name = ref_tbl.rdb$index_name\n"
    "where src_tbl.rdb$constraint_type = \"FOREIGN KEY\" and\n"
    "      src_tbl.rdb$relation_name = :TableName and src_fld.rdb$field_name = :FieldName and\n"
    "      (select count(*) from rdb$index_segments s where s.rdb$index_name = src_tbl.rdb$index_name) = 1 and\n"
    "      (select count(*) from rdb$index_segments s where s.rdb$index_name = ref_tbl.rdb$index_name) = 1\n"
    "order by src_tbl.rdb$constraint_name";

}  // namespace

// Steps the generator by one and returns the new value. The generator's name is pasted into the
// statement text, because a name cannot be a bound parameter.
int NextKey(TFIBDatabase& db, TFIBTransaction& tr, const std::string& generator) {
    return static_cast<int>(sql::IntValue(db, tr, "select gen_id(" + generator + ", 1) from rdb$database"));
}

// Only user tables (system flag 0) that are not views and not among the replication's own tables,
// sorted by name.
std::string OfferedTablesSQL() {
    return "select RDB$RELATION_NAME from RDB$RELATIONS\nwhere rdb$system_flag = 0 and RDB$VIEW_BLR is null and " +
           kNotLogTable + "\norder by RDB$RELATION_NAME";
}

std::string OfferedColumnsSQL() {
    return "select rf.RDB$FIELD_NAME from RDB$RELATION_FIELDS rf\n"
           "join RDB$FIELDS f on f.RDB$FIELD_NAME = rf.RDB$FIELD_SOURCE\n"
           "where rf.RDB$RELATION_NAME=:TableName and " +
           kWritableColumn + "\norder by rf.RDB$FIELD_NAME";
}

// Counts writable columns for every relation in the database, with no filter to the offered
// tables.
std::string OfferedColumnCountsSQL() {
    return "select rf.RDB$RELATION_NAME, count(*) from RDB$RELATION_FIELDS rf\n"
           "join RDB$FIELDS f on f.RDB$FIELD_NAME = rf.RDB$FIELD_SOURCE\nwhere " +
           kWritableColumn + "\ngroup by rf.RDB$RELATION_NAME";
}

std::vector<std::string> OfferedTables(TFIBDatabase& work, TFIBTransaction& tr) {
    return sql::Column(work, tr, OfferedTablesSQL());
}

// Returns the writable columns of one table, sorted by name.
std::vector<std::string> OfferedColumns(TFIBDatabase& work, TFIBTransaction& tr, const std::string& table) {
    return sql::Column(work, tr, OfferedColumnsSQL(), {{"TableName", table}});
}

// Only a foreign key with one column on each side qualifies. When several do, the first by
// constraint name is proposed. With none, the lookup is left empty.
TLookup ProposeLookup(TFIBDatabase& work, TFIBTransaction& tr, const std::string& table, const std::string& column) {
    const auto rows = sql::Rows(work, tr, kLookupSQL, {{"TableName", table}, {"FieldName", column}});
    if (rows.empty()) return {};
    return {rows.front()[0], rows.front()[1]};
}

// A new column row for the column, with the proposed lookup already filled in.
TColumnRow NewColumnRow(TFIBDatabase& work, TFIBTransaction& tr, const std::string& table, const std::string& column) {
    return {column, ProposeLookup(work, tr, table, column)};
}

// Names are compared after trimming and upper-casing in code page 1251, so a configured " id"
// covers an offered "ID". Missing names are returned as offered and in offered order.
std::vector<std::string> MissingColumns(const std::vector<std::string>& offered,
                                        const std::vector<std::string>& configured) {
    std::set<std::string> have;
    for (const auto& name : configured) have.insert(fib::UpperCase1251(fib::Trim(name)));
    std::vector<std::string> missing;
    for (const auto& name : offered)
        if (!have.count(fib::UpperCase1251(fib::Trim(name)))) missing.push_back(name);
    return missing;
}

// An exact match after trimming wins. Otherwise there must be exactly one case-insensitive match.
// With a catalogue of "Abc" and "ABC" and "abc" typed, both match, so the result is nullopt; no
// match gives nullopt as well.
std::optional<std::string> CatalogueName(const std::vector<std::string>& catalogue, const std::string& typed) {
    const std::string name = fib::Trim(typed);
    if (std::find(catalogue.begin(), catalogue.end(), name) != catalogue.end()) return name;
    std::optional<std::string> found;
    for (const auto& c : catalogue)
        if (fib::UpperCase1251(c) == fib::UpperCase1251(name)) {
            if (found) return std::nullopt;
            found = c;
        }
    return found;
}

}  // namespace quillon::config

namespace quillon::config {

namespace {

// Empty text gives 0. Any other text goes to std::stoi, which throws on text that does not begin
// with a number.
int ToInt(const std::string& text) { return text.empty() ? 0 : std::stoi(text); }

// Used to tolerate a configuration database that has no DD_CONFLICT_RULES, both when reading and
// when writing.
bool HasRelation(TFIBDatabase& db, TFIBTransaction& tr, const std::string& name) {
    return sql::IntValue(db, tr, "select count(*) from RDB$RELATIONS where RDB$RELATION_NAME = :Name",
                         {{"Name", name}}) > 0;
}

// Reads the value with a step of 0, then steps by the gap so the value ends exactly at atLeast.
// For example, a current 3 and atLeast 7 give gen_id(g, 4), which makes it 7. The generator is
// never lowered, so the next NextKey returns a value above every ID written.
void RaiseGenerator(TFIBDatabase& db, TFIBTransaction& tr, const std::string& generator, int atLeast) {
    const long long current = sql::IntValue(db, tr, "select gen_id(" + generator + ", 0) from rdb$database");
    if (current < atLeast)
        sql::Exec(db, tr, "select gen_id(" + generator + ", " + std::to_string(atLeast - current) + ") from rdb$database");
}

// Quotes the name after its kind, for example: table "T1".
std::string Named(const char* what, const std::string& name) { return std::string(what) + " \"" + name + "\""; }

// The causes that keep an item's generators from being written.
void CheckGenerators(const TItemRow& i, std::vector<std::string>& causes) {
    // Duplicates are found after ASCII upper-casing, so "g1" and "G1" count as given twice. A name
    // that breaks several of the conditions still adds only one cause.
    std::set<std::string> generators;
    for (const auto& g : i.Generators)
        if (!sqltext::IsPlainIdentifier(g) || g.size() > kCatalogueNameLength || itemgenerators::IsReplicationGenerator(g) ||
            !generators.insert(fib::UpperAscii(g)).second)
            causes.push_back("item " + std::to_string(i.Id) + ": " + Named("generator", g) +
                             " is not a plain name of at most 31 characters, is one of the replication's own, or is "
                             "given twice");
}

// Checks a configuration before it is written: every name present and short enough, every
// reference between its parts resolved, nothing twice.
void Check(const TConfiguration& cfg) {
    // Every failed condition adds its text here. The whole configuration is checked before
    // anything is thrown, so one error lists every cause.
    std::vector<std::string> causes;
    auto need = [&](bool ok, const std::string& cause) {
        if (!ok) causes.push_back(cause);
    };
    // These sets are filled by the loops below in order, so the sender, receiver and flow checks
    // of items see every database and flow, wherever they appear in their lists.
    std::set<int> databases, flows, items;
    for (const auto& d : cfg.Databases) {
        need(databases.insert(d.Id).second, "database " + std::to_string(d.Id) + " is given twice");
        need(!fib::Trim(d.Name).empty() && d.Name.size() <= kDatabaseNameLength,
             "database " + std::to_string(d.Id) + " needs a name of 1 to 50 characters");
    }
    for (const auto& f : cfg.Flows) {
        need(flows.insert(f.Id).second, "flow " + std::to_string(f.Id) + " is given twice");
        need(f.Name.size() <= kFlowNameLength, "the name of flow " + std::to_string(f.Id) + " is longer than 250 characters");
        // The set is local to each flow, so the same table may appear in two flows but only once
        // within one flow. Names are compared upper-cased in code page 1251.
        std::set<std::string> tables;
        for (const auto& t : f.Tables) {
            need(!t.Name.empty() && t.Name.size() <= kCatalogueNameLength &&
                     tables.insert(fib::UpperCase1251(t.Name)).second,
                 Named("table", t.Name) + " of flow " + std::to_string(f.Id) + " is empty, too long or given twice");
            need(!t.Columns.empty(), Named("table", t.Name) + " of flow " + std::to_string(f.Id) + " has no columns");
            // Column names are unique within their table. The lookup table and field may be empty
            // and are only checked for length.
            std::set<std::string> columns;
            for (const auto& c : t.Columns)
                need(!c.Name.empty() && c.Name.size() <= kCatalogueNameLength &&
                         c.Lookup.Table.size() <= kCatalogueNameLength &&
                         c.Lookup.Field.size() <= kCatalogueNameLength && columns.insert(fib::UpperCase1251(c.Name)).second,
                     Named("column", t.Name + "." + c.Name) + " of flow " + std::to_string(f.Id) +
                         " is empty, too long or given twice");
        }
    }
    for (const auto& i : cfg.Items) {
        const std::string item = "item " + std::to_string(i.Id);
        need(items.insert(i.Id).second, item + " is given twice");
        // A name made only of spaces is refused, but the length limit applies to the untrimmed
        // name.
        need(!fib::Trim(i.Name).empty() && i.Name.size() <= kItemNameLength, item + " needs a name of 1 to 50 characters");
        need(databases.count(i.Sender) > 0, item + ": its sender " + std::to_string(i.Sender) + " is not a database");
        need(databases.count(i.Receiver) > 0, item + ": its receiver " + std::to_string(i.Receiver) + " is not a database");
        std::set<int> linked;
        for (int f : i.Flows) {
            need(flows.count(f) > 0, item + ": flow " + std::to_string(f) + " does not exist");
            need(linked.insert(f).second, item + ": flow " + std::to_string(f) + " is linked twice");
        }
        // Each table may have at most one condition per item.
        std::set<std::string> conditions;
        for (const auto& c : i.Conditions)
            need(!c.Table.empty() && c.Table.size() <= kCatalogueNameLength && c.Text.size() <= kConditionLength &&
                     conditions.insert(fib::UpperCase1251(c.Table)).second,
                 item + ": the condition of " + Named("table", c.Table) + " is empty, too long or given twice");
        // Rules are keyed by table, so an empty table name is accepted, but only once per item.
        // The rule text must be in lower case to match.
        std::set<std::string> rules;
        for (const auto& r : i.Rules)
            need((r.Rule == "sender" || r.Rule == "receiver" || r.Rule == "hold") &&
                     rules.insert(fib::UpperCase1251(r.Table)).second,
                 item + ": the conflict rule \"" + r.Rule + "\"" + (r.Table.empty() ? "" : " of " + Named("table", r.Table)) +
                     " is not sender, receiver or hold, or is given twice");
        CheckGenerators(i, causes);
    }
    if (causes.empty()) return;
    std::string text = "The configuration cannot be written:";
    for (const auto& c : causes) text += "\n  " + c;
    throw ERefused(text);
}

// Writes an item with its links, conditions, rules and generators.
void WriteItem(TFIBDatabase& db, TFIBTransaction& tr, const TItemRow& i) {
    // The item keeps the ID it was given. The name is trimmed as it is written.
    sql::Exec(db, tr,
              "insert into DD_REPL_ITEMS (ID, DESCR, PUBLISHER_ID, SUBSCRIBER_ID) values (:Id, :Name, :Sender, :Receiver)",
              {{"Id", sql::Int(i.Id)}, {"Name", fib::Trim(i.Name)}, {"Sender", sql::Int(i.Sender)}, {"Receiver", sql::Int(i.Receiver)}});
    // Subscription, condition and generator rows get new keys from their own generators.
    // Conflict-rule rows carry no ID.
    for (int f : i.Flows)
        sql::Exec(db, tr, "insert into DD_SUBSCRIPTIONS (ID, PUBLICATION_ID, REP_ITEM_ID) values (:Id, :Flow, :Item)",
                  {{"Id", sql::Int(NextKey(db, tr, kSubscriptionsKeyGenerator))}, {"Flow", sql::Int(f)}, {"Item", sql::Int(i.Id)}});
    for (const auto& c : i.Conditions)
        sql::Exec(db, tr,
                  "insert into DD_REPL_CONDITIONS (ID, REPL_ITEMS_ID, TABLE_NAME, COND_TEXT) values (:Id, :Item, :Table, :Text)",
                  {{"Id", sql::Int(NextKey(db, tr, kConditionsKeyGenerator))},
                   {"Item", sql::Int(i.Id)},
                   {"Table", c.Table},
                   {"Text", sql::Text(c.Text)}});
    for (const auto& r : i.Rules)
        sql::Exec(db, tr, "insert into DD_CONFLICT_RULES (REPL_ITEM_ID, TABLE_NAME, CONFLICT_RULE) values (:Item, :Table, :Rule)",
                  {{"Item", sql::Int(i.Id)}, {"Table", sql::Text(r.Table)}, {"Rule", r.Rule}});
    for (const auto& g : i.Generators)
        sql::Exec(db, tr, "insert into DD_REPL_GENERATORS (ID, REPL_ITEM_ID, NAME) values (:Id, :Item, :Name)",
                  {{"Id", sql::Int(NextKey(db, tr, kGeneratorsKeyGenerator))}, {"Item", sql::Int(i.Id)}, {"Name", g}});
}

}  // namespace

TConfiguration ReadConfiguration(TFIBDatabase& db, TFIBTransaction& tr) {
    TConfiguration cfg;
    // Databases, flows and items keep their stored IDs. Children are read in the order of their
    // parent's ID and then their name.
    for (const auto& r : sql::Rows(db, tr, "select ID, NAME from DD_OBJECTS order by ID"))
        cfg.Databases.push_back({ToInt(r[0]), r[1]});
    // Maps a stored flow ID to that flow's position in cfg.Flows, so that tables can be attached
    // to it below.
    std::map<int, std::size_t> flowAt;
    for (const auto& r : sql::Rows(db, tr, "select ID, NAME from DD_PUBLICATIONS order by ID")) {
        flowAt[ToInt(r[0])] = cfg.Flows.size();
        cfg.Flows.push_back({ToInt(r[0]), r[1], {}});
    }
    std::map<int, std::pair<std::size_t, std::size_t>> tableAt;  // DD_TABLES.ID: flow, table
    for (const auto& r : sql::Rows(db, tr, "select ID, PUBLICATION_ID, NAME from DD_TABLES order by PUBLICATION_ID, NAME, ID")) {
        const auto flow = flowAt.find(ToInt(r[1]));
        // A table whose flow does not exist is skipped. Because it is never entered in tableAt,
        // its columns are skipped too.
        if (flow == flowAt.end()) continue;
        auto& tables = cfg.Flows[flow->second].Tables;
        tableAt[ToInt(r[0])] = {flow->second, tables.size()};
        tables.push_back({r[2], {}});
    }
    // A column is placed by its table's flow position and table position, both taken from tableAt.
    for (const auto& r : sql::Rows(db, tr, "select TABLE_ID, NAME, REF_TABLE_NAME, REF_FIELD_NAME from DD_FIELDS order by TABLE_ID, NAME, ID")) {
        const auto table = tableAt.find(ToInt(r[0]));
        if (table == tableAt.end()) continue;
        cfg.Flows[table->second.first].Tables[table->second.second].Columns.push_back({r[1], {r[2], r[3]}});
    }
    std::map<int, std::size_t> itemAt;
    for (const auto& r : sql::Rows(db, tr, "select ID, DESCR, PUBLISHER_ID, SUBSCRIBER_ID from DD_REPL_ITEMS order by ID")) {
        itemAt[ToInt(r[0])] = cfg.Items.size();
        TItemRow item;
        item.Id = ToInt(r[0]);
        item.Name = r[1];
        item.Sender = ToInt(r[2]);
        item.Receiver = ToInt(r[3]);
        cfg.Items.push_back(std::move(item));
    }
    // Returns a pointer into cfg.Items, so cfg.Items must not grow after the item rows are read.
    auto itemOf = [&](const std::string& id) -> TItemRow* {
        const auto found = itemAt.find(ToInt(id));
        return found == itemAt.end() ? nullptr : &cfg.Items[found->second];
    };
    for (const auto& r : sql::Rows(db, tr, "select REP_ITEM_ID, PUBLICATION_ID from DD_SUBSCRIPTIONS order by REP_ITEM_ID, ID"))
        if (TItemRow* item = itemOf(r[0])) item->Flows.push_back(ToInt(r[1]));
    for (const auto& r : sql::Rows(db, tr, "select REPL_ITEMS_ID, TABLE_NAME, COND_TEXT from DD_REPL_CONDITIONS order by REPL_ITEMS_ID, TABLE_NAME, ID"))
        if (TItemRow* item = itemOf(r[0])) item->Conditions.push_back({r[1], r[2]});
    // Conflict rules are read only when their table exists. A null table name is read as '' and
    // the rule is lower-cased, which matches what Check accepts.
    if (HasRelation(db, tr, "DD_CONFLICT_RULES"))
        for (const auto& r : sql::Rows(db, tr, "select REPL_ITEM_ID, coalesce(TABLE_NAME, ''), lower(CONFLICT_RULE) from DD_CONFLICT_RULES order by REPL_ITEM_ID, 2"))
            if (TItemRow* item = itemOf(r[0])) item->Rules.push_back({r[1], r[2]});
    // Generators are read only when itemgenerators::HasTable reports their table, so an older
    // configuration database reads without them.
    if (itemgenerators::HasTable(db, tr))
        for (const auto& r : sql::Rows(db, tr, "select REPL_ITEM_ID, NAME from DD_REPL_GENERATORS order by REPL_ITEM_ID, NAME"))
            if (TItemRow* item = itemOf(r[0])) item->Generators.push_back(r[1]);
    return cfg;
}

void WriteConfiguration(TFIBDatabase& db, TFIBTransaction& tr, const TConfiguration& cfg) {
    // Check runs before any statement, so a refused configuration writes nothing.
    Check(cfg);
    // The sum of three subqueries is taken from rdb$database, so it comes back as one value.
    const long long present =
        sql::IntValue(db, tr, "select (select count(*) from DD_OBJECTS) + (select count(*) from DD_REPL_ITEMS) + "
                              "(select count(*) from DD_PUBLICATIONS) from rdb$database");
    if (present > 0)
        throw ERefused("The configuration database already holds databases, items or flows; a configuration is "
                       "applied only to an empty one");
    // The conflict-rule and generator tables are needed only when some item uses them.
    bool rules = false, generators = false;
    for (const auto& i : cfg.Items) {
        rules = rules || !i.Rules.empty();
        generators = generators || !i.Generators.empty();
    }
    if (rules && !HasRelation(db, tr, "DD_CONFLICT_RULES"))
        throw ERefused("The configuration database has no table DD_CONFLICT_RULES for the conflict rules");
    // EnsureTable is given the database but not this transaction.
    if (generators) itemgenerators::EnsureTable(db);

    // The highest flow and item IDs are tracked so their generators can be raised once all rows
    // are written.
    int maxItem = 0, maxFlow = 0;
    for (const auto& d : cfg.Databases)
        sql::Exec(db, tr, "insert into DD_OBJECTS (ID, NAME) values (:Id, :Name)",
                  {{"Id", sql::Int(d.Id)}, {"Name", fib::Trim(d.Name)}});
    for (const auto& f : cfg.Flows) {
        maxFlow = std::max(maxFlow, f.Id);
        sql::Exec(db, tr, "insert into DD_PUBLICATIONS (ID, NAME) values (:Id, :Name)",
                  {{"Id", sql::Int(f.Id)}, {"Name", sql::Text(fib::Trim(f.Name))}});
    }
    // After this, a flow added later through the generator gets an ID above every flow written
    // here.
    RaiseGenerator(db, tr, kFlowsKeyGenerator, maxFlow);
    for (const auto& f : cfg.Flows)
        for (const auto& t : f.Tables) {
            // Each table gets a new key, because the configuration's tables carry no ID of their
            // own. Its columns are written with that key right away.
            const int tableId = NextKey(db, tr, kTablesKeyGenerator);
            sql::Exec(db, tr, "insert into DD_TABLES (ID, NAME, PUBLICATION_ID) values (:Id, :Name, :Flow)",
                      {{"Id", sql::Int(tableId)}, {"Name", t.Name}, {"Flow", sql::Int(f.Id)}});
            for (const auto& c : t.Columns)
                sql::Exec(db, tr,
                          "insert into DD_FIELDS (ID, NAME, TABLE_ID, REF_TABLE_NAME, REF_FIELD_NAME) "
                          "values (:Id, :Name, :TableId, :RefTable, :RefField)",
                          {{"Id", sql::Int(NextKey(db, tr, kFieldsKeyGenerator))},
                           {"Name", c.Name},
                           {"TableId", sql::Int(tableId)},
                           {"RefTable", sql::Text(c.Lookup.Table)},
                           {"RefField", sql::Text(c.Lookup.Field)}});
        }
    // Items are written last, after every database and flow they refer to is already present.
    for (const auto& i : cfg.Items) {
        maxItem = std::max(maxItem, i.Id);
        WriteItem(db, tr, i);
    }
    // Raises the item generator to the highest item ID, as was done for flows.
    RaiseGenerator(db, tr, kItemsKeyGenerator, maxItem);
}

}  // namespace quillon::config
