// The operator's edits of the configuration, each checked before it writes.
#include <algorithm>
#include <set>

#include "engine/Configuration.h"
#include "engine/ConfigurationSql.h"
#include "engine/ItemGenerators.h"
#include "engine/SqlText.h"
#include "fib/FIBFields.h"

namespace quillon::config {

namespace {

using sql::Int;

// Wraps a name in double quotes for the refusal texts, so a name's edges stay visible in the
// message.
std::string Quoted(const std::string& name) { return "\"" + name + "\""; }

// A trimmed name of 1 to limit characters, or the refusal naming what it is for.
std::string CheckedName(const std::string& typed, std::size_t limit, const std::string& what) {
    // Trimming comes before both checks, so a name of only spaces counts as empty. The limit is
    // measured with size(), which counts bytes: with a limit of 50, a trimmed name of 51 bytes is
    // refused.
    const std::string name = fib::Trim(typed);
    if (name.empty()) throw ERefused("The " + what + " needs a name");
    if (name.size() > limit)
        throw ERefused("The name of the " + what + " is longer than " + std::to_string(limit) + " characters: " +
                       Quoted(name));
    return name;
}

bool IsNumber(const std::string& text) {
    // At most 9 digits, so the value always fits an int and the later stoi/stoll cannot overflow:
    // "999999999" is a number, while "1234567890" is taken as a name instead.
    return !text.empty() && text.size() < 10 && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

bool TEditor::Exists(const char* table, int id) {
    // The table name is concatenated into the statement, while the ID is bound as a parameter. Any
    // count above zero counts as existing.
    return sql::IntValue(FCfg, FCfgTr, std::string("select count(*) from ") + table + " where ID = :Id", {{"Id", Int(id)}}) > 0;
}

TEditor::TEditor(TFIBDatabase& config, TFIBTransaction& configTr, TFIBDatabase* work, TFIBTransaction* workTr)
    : FCfg(config), FCfgTr(configTr), FWork(work), FWorkTr(workTr) {}

// --- Databases -----------------------------------------------------------------------------

void TEditor::AddDatabase(int id, const std::string& typed) {
    const std::string name = CheckedName(typed, kDatabaseNameLength, "database");
    // Databases have no key generator, so the caller supplies the ID and a duplicate is refused
    // here rather than left to the insert.
    if (Exists("DD_OBJECTS", id))
        throw ERefused("Database " + std::to_string(id) + " exists already");
    sql::Exec(FCfg, FCfgTr, "insert into DD_OBJECTS (ID, NAME) values (:Id, :Name)", {{"Id", Int(id)}, {"Name", name}});
}

void TEditor::RenameDatabase(int id, const std::string& typed) {
    const std::string name = CheckedName(typed, kDatabaseNameLength, "database");
    if (!Exists("DD_OBJECTS", id))
        throw ERefused("There is no database " + std::to_string(id));
    sql::Exec(FCfg, FCfgTr, "update DD_OBJECTS set NAME = :Name where ID = :Id", {{"Id", Int(id)}, {"Name", name}});
}

void TEditor::RemoveDatabase(int id) {
    if (!Exists("DD_OBJECTS", id))
        throw ERefused("There is no database " + std::to_string(id));
    // The same :Id parameter serves both conditions. The IDs come back in ascending order, so the
    // refusal lists them in that order, e.g. "item(s) 3, 7".
    const auto users = sql::Column(FCfg, FCfgTr,
                                   "select ID from DD_REPL_ITEMS where PUBLISHER_ID = :Id or SUBSCRIBER_ID = :Id order by ID",
                                   {{"Id", Int(id)}});
    if (!users.empty()) {
        std::string list;
        // Joins the IDs with ", ", leaving no separator before the first one.
        for (const auto& u : users) list += (list.empty() ? "" : ", ") + u;
        throw ERefused("Database " + std::to_string(id) + " sends or receives through item(s) " + list +
                       "; remove or change them first");
    }
    sql::Exec(FCfg, FCfgTr, "delete from DD_OBJECTS where ID = :Id", {{"Id", Int(id)}});
}

// --- Items -----------------------------------------------------------------------------------

int TEditor::AddItem(const std::string& typed, int sender, int receiver) {
    const std::string name = CheckedName(typed, kItemNameLength, "item");
    for (int db : {sender, receiver})
        if (!Exists("DD_OBJECTS", db))
            throw ERefused("There is no database " + std::to_string(db));
    // The key is drawn only after the name and both databases have passed, so a refused add never
    // consumes a generator value.
    const int id = NextKey(FCfg, FCfgTr, kItemsKeyGenerator);
    sql::Exec(FCfg, FCfgTr,
              "insert into DD_REPL_ITEMS (ID, DESCR, PUBLISHER_ID, SUBSCRIBER_ID) values (:Id, :Name, :Sender, :Receiver)",
              {{"Id", Int(id)}, {"Name", name}, {"Sender", Int(sender)}, {"Receiver", Int(receiver)}});
    return id;
}

void TEditor::ChangeItem(int id, const std::optional<std::string>& typed, std::optional<int> sender,
                         std::optional<int> receiver) {
    // Reads the current row so that any part not given keeps its stored value when the whole row
    // is rewritten below.
    const auto row = sql::Rows(FCfg, FCfgTr, "select DESCR, PUBLISHER_ID, SUBSCRIBER_ID from DD_REPL_ITEMS where ID = :Id",
                               {{"Id", Int(id)}});
    if (row.empty()) throw ERefused("There is no item " + std::to_string(id));
    // When no name is given, the stored DESCR is reused as it stands, without trimming or a length
    // check.
    const std::string name = typed ? CheckedName(*typed, kItemNameLength, "item") : row[0][0];
    // Only the databases actually given are checked; omitted ones keep their stored IDs.
    for (const auto& db : {sender, receiver})
        if (db && !Exists("DD_OBJECTS", *db))
            throw ERefused("There is no database " + std::to_string(*db));
    // All three columns are always written. Omitted sender or receiver values come from the stored
    // row, parsed back from text with stoi.
    sql::Exec(FCfg, FCfgTr,
              "update DD_REPL_ITEMS set DESCR = :Name, PUBLISHER_ID = :Sender, SUBSCRIBER_ID = :Receiver where ID = :Id",
              {{"Id", Int(id)},
               {"Name", name},
               {"Sender", Int(sender ? *sender : std::stoi(row[0][1]))},
               {"Receiver", Int(receiver ? *receiver : std::stoi(row[0][2]))}});
}

void TEditor::RemoveItem(int id) {
    if (!Exists("DD_REPL_ITEMS", id))
        throw ERefused("There is no item " + std::to_string(id));
    // The rows that refer to the item go first and the item row last, so no link, condition or
    // history row is left pointing at a removed item.
    for (const char* statement : {"delete from DD_SUBSCRIPTIONS where REP_ITEM_ID = :Id",
                                  "delete from DD_REPL_CONDITIONS where REPL_ITEMS_ID = :Id",
                                  "delete from DD_REPL_HISTORY where REPL_ITEM_ID = :Id"})
        sql::Exec(FCfg, FCfgTr, statement, {{"Id", Int(id)}});
    // The conflict-rules table may be absent from a configuration, so its delete runs only when
    // the catalogue lists the table.
    if (sql::IntValue(FCfg, FCfgTr, "select count(*) from RDB$RELATIONS where RDB$RELATION_NAME = 'DD_CONFLICT_RULES'"))
        sql::Exec(FCfg, FCfgTr, "delete from DD_CONFLICT_RULES where REPL_ITEM_ID = :Id", {{"Id", Int(id)}});
    // The same applies to the items' generators table, which AddGenerator creates on demand.
    if (itemgenerators::HasTable(FCfg, FCfgTr))
        sql::Exec(FCfg, FCfgTr, "delete from DD_REPL_GENERATORS where REPL_ITEM_ID = :Id", {{"Id", Int(id)}});
    sql::Exec(FCfg, FCfgTr, "delete from DD_REPL_ITEMS where ID = :Id", {{"Id", Int(id)}});
}

// --- Flows -----------------------------------------------------------------------------------

int TEditor::AddFlow(const std::string& typed, std::optional<int> item) {
    const std::string name = CheckedName(typed, kFlowNameLength, "flow");
    // The item is checked before a key is drawn, so a bad item leaves neither a flow nor a used
    // key.
    if (item && !Exists("DD_REPL_ITEMS", *item))
        throw ERefused("There is no item " + std::to_string(*item));
    const int id = NextKey(FCfg, FCfgTr, kFlowsKeyGenerator);
    sql::Exec(FCfg, FCfgTr, "insert into DD_PUBLICATIONS (ID, NAME) values (:Id, :Name)", {{"Id", Int(id)}, {"Name", name}});
    // LinkFlow checks the item again; a flow this fresh cannot already be linked, so the link
    // always goes in.
    if (item) LinkFlow(id, *item);
    return id;
}

void TEditor::RenameFlow(int id, const std::string& typed) {
    const std::string name = CheckedName(typed, kFlowNameLength, "flow");
    sql::Exec(FCfg, FCfgTr, "update DD_PUBLICATIONS set NAME = :Name where ID = :Id", {{"Id", Int(id)}, {"Name", name}});
}

void TEditor::RemoveFlow(int id) {
    // The fields are found through their tables, so they must be deleted while the DD_TABLES rows
    // still exist.
    sql::Exec(FCfg, FCfgTr,
              "delete from DD_FIELDS where TABLE_ID in (select ID from DD_TABLES where PUBLICATION_ID = :Id)",
              {{"Id", Int(id)}});
    // Tables, then links, then the flow row itself, in that order.
    for (const char* statement : {"delete from DD_TABLES where PUBLICATION_ID = :Id",
                                  "delete from DD_SUBSCRIPTIONS where PUBLICATION_ID = :Id",
                                  "delete from DD_PUBLICATIONS where ID = :Id"})
        sql::Exec(FCfg, FCfgTr, statement, {{"Id", Int(id)}});
}

void TEditor::LinkFlow(int flow, int item) {
    if (!Exists("DD_REPL_ITEMS", item))
        throw ERefused("There is no item " + std::to_string(item));
    // A second link of the same flow and item is refused, so each pair has at most one
    // DD_SUBSCRIPTIONS row.
    if (sql::IntValue(FCfg, FCfgTr, "select count(*) from DD_SUBSCRIPTIONS where PUBLICATION_ID = :Flow and REP_ITEM_ID = :Item",
                      {{"Flow", Int(flow)}, {"Item", Int(item)}}))
        throw ERefused("Flow " + std::to_string(flow) + " is linked to item " + std::to_string(item) + " already");
    // Every link draws its own key from the subscriptions generator.
    sql::Exec(FCfg, FCfgTr, "insert into DD_SUBSCRIPTIONS (ID, PUBLICATION_ID, REP_ITEM_ID) values (:Id, :Flow, :Item)",
              {{"Id", Int(NextKey(FCfg, FCfgTr, kSubscriptionsKeyGenerator))}, {"Flow", Int(flow)}, {"Item", Int(item)}});
}

void TEditor::UnlinkFlow(int flow, int item) {
    // Refuses when no link row exists; otherwise every row for the pair is deleted.
    if (!sql::IntValue(FCfg, FCfgTr, "select count(*) from DD_SUBSCRIPTIONS where PUBLICATION_ID = :Flow and REP_ITEM_ID = :Item",
                       {{"Flow", Int(flow)}, {"Item", Int(item)}}))
        throw ERefused("Flow " + std::to_string(flow) + " is not linked to item " + std::to_string(item));
    sql::Exec(FCfg, FCfgTr, "delete from DD_SUBSCRIPTIONS where PUBLICATION_ID = :Flow and REP_ITEM_ID = :Item",
              {{"Flow", Int(flow)}, {"Item", Int(item)}});
}

// --- Tables and columns of a flow ------------------------------------------------------------

std::vector<std::string> TEditor::Tables() {
    // This is the gate that makes the flow-table edits refuse without a work database. ColumnName
    // and the column lookup in SetLookup dereference FWork directly, and they are reached only
    // after TableName has passed through here.
    if (!FWork || !FWorkTr) throw ERefused("The tables and columns of a flow are chosen from a work database (--db)");
    return OfferedTables(*FWork, *FWorkTr);
}

std::string TEditor::TableName(const std::string& typed) {
    // An exact match wins; otherwise the single case-insensitive match is used. For example, typed
    // "orders" against a catalogue "ORDERS" gives "ORDERS". An unknown or ambiguous name refuses.
    const auto name = CatalogueName(Tables(), typed);
    if (!name) throw ERefused("The work database has no table " + Quoted(fib::Trim(typed)));
    return *name;
}

std::string TEditor::ColumnName(const std::string& table, const std::string& typed) {
    const auto name = CatalogueName(OfferedColumns(*FWork, *FWorkTr, table), typed);
    if (!name)
        throw ERefused("Table " + Quoted(table) + " has no column " + Quoted(fib::Trim(typed)) +
                       " that a flow can carry (computed columns cannot be written)");
    return *name;
}

std::optional<int> TEditor::FlowTableId(int flow, const std::string& table) {
    // Matching is case-insensitive in WIN1251. Ordering by ID means that, if several rows match,
    // the oldest one is returned.
    for (const auto& r : sql::Rows(FCfg, FCfgTr, "select ID, NAME from DD_TABLES where PUBLICATION_ID = :Flow order by ID",
                                   {{"Flow", Int(flow)}}))
        if (fib::UpperCase1251(r[1]) == fib::UpperCase1251(table)) return std::stoi(r[0]);
    return std::nullopt;
}

std::vector<std::string> TEditor::AddTable(int flow, const std::string& typed, const std::vector<std::string>& columns) {
    if (!Exists("DD_PUBLICATIONS", flow))
        throw ERefused("There is no flow " + std::to_string(flow));
    const std::string table = TableName(typed);
    std::vector<std::string> wanted;
    // An empty column list means every offered column. The loop below then adds nothing, because
    // it runs over the empty list.
    if (columns.empty()) wanted = OfferedColumns(*FWork, *FWorkTr, table);
    // Each typed column is resolved to the catalogue's spelling, and the first unknown one refuses
    // before anything is written.
    for (const auto& c : columns) wanted.push_back(ColumnName(table, c));
    std::optional<int> tableId = FlowTableId(flow, table);
    std::vector<std::string> configured;
    if (tableId)
        configured = sql::Column(FCfg, FCfgTr, "select NAME from DD_FIELDS where TABLE_ID = :Id", {{"Id", Int(*tableId)}});
    // Columns already configured keep their rows and lookups. For example, wanted A, B, C with B
    // configured gives added A, C.
    const std::vector<std::string> added = MissingColumns(wanted, configured);
    // A table row is created only when there is something to add, so a request that adds nothing
    // leaves no empty table and returns an empty list.
    if (!tableId && !added.empty()) {
        tableId = NextKey(FCfg, FCfgTr, kTablesKeyGenerator);
        sql::Exec(FCfg, FCfgTr, "insert into DD_TABLES (ID, NAME, PUBLICATION_ID) values (:Id, :Name, :Flow)",
                  {{"Id", Int(*tableId)}, {"Name", table}, {"Flow", Int(flow)}});
    }
    for (const auto& column : added) {
        // Each new column gets the lookup proposed from its foreign key. NewColumnRow reads the
        // work catalogue, which is why the work database is needed here.
        const TColumnRow row = NewColumnRow(*FWork, *FWorkTr, table, column);
        sql::Exec(FCfg, FCfgTr,
                  "insert into DD_FIELDS (ID, NAME, TABLE_ID, REF_TABLE_NAME, REF_FIELD_NAME) "
                  "values (:Id, :Name, :TableId, :RefTable, :RefField)",
                  {{"Id", Int(NextKey(FCfg, FCfgTr, kFieldsKeyGenerator))},
                   {"Name", row.Name},
                   {"TableId", Int(*tableId)},
                   {"RefTable", sql::Text(row.Lookup.Table)},
                   {"RefField", sql::Text(row.Lookup.Field)}});
    }
    // The returned names are the catalogue's spellings, in the order MissingColumns gave them.
    return added;
}

void TEditor::RemoveTable(int flow, const std::string& table) {
    // This needs no work database: the table is matched against the flow's configured rows. Its
    // fields are deleted before the table row.
    const auto tableId = FlowTableId(flow, fib::Trim(table));
    if (!tableId) throw ERefused("Flow " + std::to_string(flow) + " does not carry table " + Quoted(fib::Trim(table)));
    sql::Exec(FCfg, FCfgTr, "delete from DD_FIELDS where TABLE_ID = :Id", {{"Id", Int(*tableId)}});
    sql::Exec(FCfg, FCfgTr, "delete from DD_TABLES where ID = :Id", {{"Id", Int(*tableId)}});
}

void TEditor::RemoveColumns(int flow, const std::string& table, const std::vector<std::string>& columns) {
    const auto tableId = FlowTableId(flow, fib::Trim(table));
    if (!tableId) throw ERefused("Flow " + std::to_string(flow) + " does not carry table " + Quoted(fib::Trim(table)));
    // All rows are read once. Every typed column is then resolved before any delete, so one
    // unknown name refuses the whole call and nothing is removed.
    const auto rows = sql::Rows(FCfg, FCfgTr, "select ID, NAME from DD_FIELDS where TABLE_ID = :Id", {{"Id", Int(*tableId)}});
    std::vector<std::string> ids;
    for (const auto& typed : columns) {
        const auto row = std::find_if(rows.begin(), rows.end(),
                                      [&](const auto& r) { return fib::UpperCase1251(r[1]) == fib::UpperCase1251(fib::Trim(typed)); });
        if (row == rows.end())
            throw ERefused("Flow " + std::to_string(flow) + " does not carry column " + Quoted(fib::Trim(table) + "." + fib::Trim(typed)));
        ids.push_back((*row)[0]);
    }
    // The IDs arrive as text and are parsed with stoll for binding.
    for (const auto& id : ids) sql::Exec(FCfg, FCfgTr, "delete from DD_FIELDS where ID = :Id", {{"Id", Int(std::stoll(id))}});
    // When no field remains, the table row goes too. Removing A and B from a table carrying only A
    // and B deletes the table.
    if (!sql::IntValue(FCfg, FCfgTr, "select count(*) from DD_FIELDS where TABLE_ID = :Id", {{"Id", Int(*tableId)}}))
        sql::Exec(FCfg, FCfgTr, "delete from DD_TABLES where ID = :Id", {{"Id", Int(*tableId)}});
}

void TEditor::SetLookup(int flow, const std::string& table, const std::string& column, const TLookup& typed) {
    const auto tableId = FlowTableId(flow, fib::Trim(table));
    if (!tableId) throw ERefused("Flow " + std::to_string(flow) + " does not carry table " + Quoted(fib::Trim(table)));
    const auto rows = sql::Rows(FCfg, FCfgTr, "select ID, NAME from DD_FIELDS where TABLE_ID = :Id", {{"Id", Int(*tableId)}});
    const auto row = std::find_if(rows.begin(), rows.end(),
                                  [&](const auto& r) { return fib::UpperCase1251(r[1]) == fib::UpperCase1251(fib::Trim(column)); });
    if (row == rows.end())
        throw ERefused("Flow " + std::to_string(flow) + " does not carry column " + Quoted(fib::Trim(table) + "." + fib::Trim(column)));
    TLookup lookup;
    // Both parts blank clears the lookup. If either part is non-blank, both must resolve: a blank
    // table with the field "ID" refuses in TableName.
    if (!fib::Trim(typed.Table).empty() || !fib::Trim(typed.Field).empty()) {
        lookup.Table = TableName(typed.Table);
        // The lookup's field is chosen from all columns of the referenced relation, not only the
        // offered ones.
        const auto field = CatalogueName(sql::Column(*FWork, *FWorkTr,
                                                     "select RDB$FIELD_NAME from RDB$RELATION_FIELDS where RDB$RELATION_NAME = :T",
                                                     {{"T", lookup.Table}}),
                                         typed.Field);
        if (!field) throw ERefused("Table " + Quoted(lookup.Table) + " has no column " + Quoted(fib::Trim(typed.Field)));
        lookup.Field = *field;
    }
    // Only the two lookup columns change; the column's name and table stay as they are.
    sql::Exec(FCfg, FCfgTr, "update DD_FIELDS set REF_TABLE_NAME = :RefTable, REF_FIELD_NAME = :RefField where ID = :Id",
              {{"Id", Int(std::stoll((*row)[0]))}, {"RefTable", sql::Text(lookup.Table)}, {"RefField", sql::Text(lookup.Field)}});
}

// --- Export conditions -----------------------------------------------------------------------

void TEditor::SetCondition(int item, const std::string& typed, const std::string& text) {
    if (!Exists("DD_REPL_ITEMS", item))
        throw ERefused("There is no item " + std::to_string(item));
    // With a work database, the table must be in its catalogue and takes its spelling. Without
    // one, any trimmed name of up to 31 bytes is accepted.
    const std::string table = FWork ? TableName(typed) : CheckedName(typed, kCatalogueNameLength, "condition's table");
    // The text is measured untrimmed, in bytes.
    if (text.size() > kConditionLength) throw ERefused("The condition is longer than 32000 characters");
    // Replacement is a delete of any existing condition for the table, in any letter case,
    // followed by an insert, all within the caller's uncommitted transaction.
    RemoveCondition(item, table);
    sql::Exec(FCfg, FCfgTr,
              "insert into DD_REPL_CONDITIONS (ID, REPL_ITEMS_ID, TABLE_NAME, COND_TEXT) values (:Id, :Item, :Table, :Text)",
              {{"Id", Int(NextKey(FCfg, FCfgTr, kConditionsKeyGenerator))},
               {"Item", Int(item)},
               {"Table", table},
               {"Text", sql::Text(text)}});
}

void TEditor::RemoveCondition(int item, const std::string& table) {
    // Every row whose table matches case-insensitively is deleted. None matching is not refused,
    // and SetCondition relies on that for a table that has no condition yet.
    for (const auto& r : sql::Rows(FCfg, FCfgTr, "select ID, TABLE_NAME from DD_REPL_CONDITIONS where REPL_ITEMS_ID = :Item",
                                   {{"Item", Int(item)}}))
        if (fib::UpperCase1251(r[1]) == fib::UpperCase1251(fib::Trim(table)))
            sql::Exec(FCfg, FCfgTr, "delete from DD_REPL_CONDITIONS where ID = :Id", {{"Id", Int(std::stoll(r[0]))}});
}

// --- Generators of an item ----------------------------------------------------------------

void TEditor::AddGenerator(int item, const std::string& typed) {
    if (!Exists("DD_REPL_ITEMS", item))
        throw ERefused("There is no item " + std::to_string(item));
    // The checks run in order: length, then plain identifier, then not a replication generator,
    // then spelling against the work catalogue.
    std::string name = CheckedName(typed, kCatalogueNameLength, "generator");
    if (!sqltext::IsPlainIdentifier(name))
        throw ERefused("Generator " + Quoted(name) + " is not a plain name (letters, digits, _ and $)");
    if (itemgenerators::IsReplicationGenerator(name))
        throw ERefused("Generator " + Quoted(name) + " is one of the replication's own; it never travels");
    if (FWork) {
        // With a work database, the name must be one of its user generators and takes the
        // catalogue's spelling.
        const auto spelled = CatalogueName(itemgenerators::UserGenerators(*FWork, *FWorkTr), name);
        if (!spelled) throw ERefused("The work database has no generator " + Quoted(name));
        name = *spelled;
    } else {
        // Without a work database, the name is stored upper-cased.
        name = fib::UpperAscii(name);
    }
    // Duplicates are compared ASCII case-insensitively against the generators the item already
    // names.
    for (const auto& named : itemgenerators::ForItem(FCfg, FCfgTr, item))
        if (fib::UpperAscii(named) == fib::UpperAscii(name))
            throw ERefused("Item " + std::to_string(item) + " names generator " + Quoted(named) + " already");
    // The table is made only after every check has passed, just before the first insert into it.
    itemgenerators::EnsureTable(FCfg);
    sql::Exec(FCfg, FCfgTr, "insert into DD_REPL_GENERATORS (ID, REPL_ITEM_ID, NAME) values (:Id, :Item, :Name)",
              {{"Id", Int(NextKey(FCfg, FCfgTr, kGeneratorsKeyGenerator))}, {"Item", Int(item)}, {"Name", name}});
}

void TEditor::RemoveGenerator(int item, const std::string& typed) {
    if (!Exists("DD_REPL_ITEMS", item))
        throw ERefused("There is no item " + std::to_string(item));
    const std::string name = fib::Trim(typed);
    // The name is matched case-insensitively, but the delete binds the stored spelling, so the
    // exact NAME comparison finds the row.
    for (const auto& named : itemgenerators::ForItem(FCfg, FCfgTr, item))
        if (fib::UpperAscii(named) == fib::UpperAscii(name))
            return sql::Exec(FCfg, FCfgTr, "delete from DD_REPL_GENERATORS where REPL_ITEM_ID = :Item and NAME = :Name",
                             {{"Item", Int(item)}, {"Name", named}});
    // Reached only when no stored generator matched.
    throw ERefused("Item " + std::to_string(item) + " does not name generator " + Quoted(name));
}

// --- Names -----------------------------------------------------------------------------------

int TEditor::FindItem(const std::string& typed) {
    // The key is trimmed. A key of digits is looked up as an ID only, so "12" finds item 12 and
    // never an item named "12". A name must match DESCR exactly, letter case included.
    const std::string key = fib::Trim(typed);
    const auto ids = IsNumber(key) ? sql::Column(FCfg, FCfgTr, "select ID from DD_REPL_ITEMS where ID = :Id", {{"Id", Int(std::stoll(key))}})
                                   : sql::Column(FCfg, FCfgTr, "select ID from DD_REPL_ITEMS where DESCR = :Name", {{"Name", key}});
    if (ids.empty()) throw ERefused("There is no item " + Quoted(key));
    // Two items with the same name are refused, so the caller has to give the ID.
    if (ids.size() > 1) throw ERefused("Several items are named " + Quoted(key) + "; give its ID");
    return std::stoi(ids.front());
}

int TEditor::FindFlow(const std::string& typed) {
    // This works like FindItem, but against the flows' IDs and NAME.
    const std::string key = fib::Trim(typed);
    const auto ids = IsNumber(key) ? sql::Column(FCfg, FCfgTr, "select ID from DD_PUBLICATIONS where ID = :Id", {{"Id", Int(std::stoll(key))}})
                                   : sql::Column(FCfg, FCfgTr, "select ID from DD_PUBLICATIONS where NAME = :Name", {{"Name", key}});
    if (ids.empty()) throw ERefused("There is no flow " + Quoted(key));
    if (ids.size() > 1) throw ERefused("Several flows are named " + Quoted(key) + "; give its ID");
    return std::stoi(ids.front());
}

}  // namespace quillon::config
