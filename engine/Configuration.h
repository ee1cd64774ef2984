#pragma once
// The configuration of replication as its editors see it: what a work database offers to a
// data flow (its tables and the columns that can be written), the lookup proposed for a
// column from its foreign key, the key generators of the configuration tables, the whole
// configuration read as one value and written back, and the edits an operator makes
// (databases, items, flows, the tables and columns of a flow, export conditions), each
// checked before anything is written. The flow configuration window and quillon-cli both
// decide through this unit.
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "fib/FIBDatabase.h"
#include "fib/FIBTransaction.h"

namespace quillon::config {

// A change the configuration cannot take; its text names the cause (WIN1251) and nothing
// was written.
struct ERefused : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Key generators of the configuration tables (DD_OBJECTS has none: its ID is typed).
inline const char* const kItemsKeyGenerator = "GEN_DD_REPL_ITEMS_KOD";
inline const char* const kSubscriptionsKeyGenerator = "GEN_DD_SUBSCRIPTIONS_KOD";
inline const char* const kFlowsKeyGenerator = "Gen_Publications_Kod";
inline const char* const kTablesKeyGenerator = "GEN_DD_TABLES_KOD";
inline const char* const kFieldsKeyGenerator = "GEN_DD_FIELDS_KOD";
inline const char* const kConditionsKeyGenerator = "GEN_DD_REPL_CONDITIONS_KOD";
inline const char* const kGeneratorsKeyGenerator = "GEN_DD_REPL_GENERATORS_KOD";

// The lengths of the configuration's texts.
constexpr std::size_t kDatabaseNameLength = 50;
constexpr std::size_t kItemNameLength = 50;
constexpr std::size_t kFlowNameLength = 250;
constexpr std::size_t kCatalogueNameLength = 31;
constexpr std::size_t kConditionLength = 32000;

// The next value of a generator of the configuration database.
int NextKey(TFIBDatabase& db, TFIBTransaction& tr, const std::string& generator);

// --- What a work database offers to a flow ---------------------------------------------

// The tables (no views, no system or replication tables), one column RDB$RELATION_NAME,
// in name order.
std::string OfferedTablesSQL();
// The columns of relation :TableName that a flow can carry (no computed columns, no row
// identity), one column RDB$FIELD_NAME, in name order.
std::string OfferedColumnsSQL();
// The number of such columns of each relation: name, count.
std::string OfferedColumnCountsSQL();
std::vector<std::string> OfferedTables(TFIBDatabase& work, TFIBTransaction& tr);
std::vector<std::string> OfferedColumns(TFIBDatabase& work, TFIBTransaction& tr, const std::string& table);

// A column's lookup: the referenced table and its key column; both empty for none.
struct TLookup {
    std::string Table;
    std::string Field;
    bool operator==(const TLookup&) const = default;
};
// The lookup proposed for a column: the target of a foreign key of one column whose
// referenced key is one column (a primary key or unique constraint); none otherwise, so
// the columns of a composite foreign key travel as plain values.
TLookup ProposeLookup(TFIBDatabase& work, TFIBTransaction& tr, const std::string& table, const std::string& column);

struct TColumnRow;
// The row a column gets when it joins a flow: its catalogue name and the proposed lookup.
TColumnRow NewColumnRow(TFIBDatabase& work, TFIBTransaction& tr, const std::string& table, const std::string& column);

// The names of offered that configured lacks (letter case ignored), in offered's order.
std::vector<std::string> MissingColumns(const std::vector<std::string>& offered,
                                        const std::vector<std::string>& configured);
// The catalogue's spelling of a typed name: the same name, else the one name equal to it
// but for letter case; nothing when the catalogue has none (or several such).
std::optional<std::string> CatalogueName(const std::vector<std::string>& catalogue, const std::string& typed);

// --- The whole configuration -------------------------------------------------------------

struct TDatabaseRow {
    int Id = 0;
    std::string Name;
};
struct TColumnRow {
    std::string Name;
    TLookup Lookup;
};
struct TTableRow {
    std::string Name;
    std::vector<TColumnRow> Columns;  // by name
};
struct TFlowRow {
    int Id = 0;
    std::string Name;
    std::vector<TTableRow> Tables;  // by name
};
struct TConditionRow {
    std::string Table;
    std::string Text;
};
struct TRuleRow {
    std::string Table;  // empty: the item's own rule
    std::string Rule;
};
struct TItemRow {
    int Id = 0;
    std::string Name;
    int Sender = 0;
    int Receiver = 0;
    std::vector<int> Flows;                   // linked flows, by ID
    std::vector<TConditionRow> Conditions;    // by table
    std::vector<TRuleRow> Rules;              // the item's rule first, then by table
    std::vector<std::string> Generators;      // the sender's generators it carries, by name
};
struct TConfiguration {
    std::vector<TDatabaseRow> Databases;  // by ID
    std::vector<TFlowRow> Flows;          // by ID
    std::vector<TItemRow> Items;          // by ID
};

TConfiguration ReadConfiguration(TFIBDatabase& db, TFIBTransaction& tr);
// Writes a configuration into a configuration database that holds no databases, items or
// flows (refused otherwise), keeping the IDs of databases, items and flows and raising
// their generators past them; the other rows take keys from their generators. Checks the
// whole configuration first (names, references between its parts, one link per item and
// flow). Does not commit.
void WriteConfiguration(TFIBDatabase& db, TFIBTransaction& tr, const TConfiguration& cfg);

// --- Edits -------------------------------------------------------------------------------

// Every edit checks first and raises ERefused naming the cause before writing anything;
// none commits. Names are trimmed; table and column names of a flow are the work
// catalogue's (a name typed in another letter case takes the catalogue's spelling).
class TEditor {
public:
    // work may be null: the edits of a flow's tables and columns then refuse.
    TEditor(TFIBDatabase& config, TFIBTransaction& configTr, TFIBDatabase* work = nullptr,
            TFIBTransaction* workTr = nullptr);

    void AddDatabase(int id, const std::string& name);
    void RenameDatabase(int id, const std::string& name);
    void RemoveDatabase(int id);  // refused while an item sends or receives through it

    int AddItem(const std::string& name, int sender, int receiver);
    void ChangeItem(int id, const std::optional<std::string>& name, std::optional<int> sender,
                    std::optional<int> receiver);
    void RemoveItem(int id);  // with its links, conditions, rules, generators and export history

    // A new flow, linked to item when given (as "Create new flow" does).
    int AddFlow(const std::string& name, std::optional<int> item);
    void RenameFlow(int id, const std::string& name);
    void RemoveFlow(int id);  // with its tables, columns and links
    void LinkFlow(int flow, int item);    // refused when already linked
    void UnlinkFlow(int flow, int item);  // refused when not linked

    // Puts a table into a flow with the named columns (every offered one when columns is
    // empty); columns already there keep their rows; new ones get the proposed lookup.
    // Returns the catalogue's names of the columns added.
    std::vector<std::string> AddTable(int flow, const std::string& table, const std::vector<std::string>& columns);
    void RemoveTable(int flow, const std::string& table);
    // Takes columns out of a flow; the table leaves with its last column.
    void RemoveColumns(int flow, const std::string& table, const std::vector<std::string>& columns);
    // Sets a configured column's lookup (both empty: none).
    void SetLookup(int flow, const std::string& table, const std::string& column, const TLookup& lookup);

    // The item's export condition of a table, replaced when there is one.
    void SetCondition(int item, const std::string& table, const std::string& text);
    void RemoveCondition(int item, const std::string& table);

    // A generator of the item's sender that its receiver must never fall behind. The name is
    // a plain one, not one of the replication's own; with a work database it must be one of
    // its generators and takes the catalogue's spelling, else it is taken in capitals.
    // Makes the table of the items' generators first when the configuration lacks it.
    void AddGenerator(int item, const std::string& name);
    void RemoveGenerator(int item, const std::string& name);

    // An item or flow named by its ID (digits) or by its name, which must be unique.
    int FindItem(const std::string& idOrName);
    int FindFlow(const std::string& idOrName);

private:
    bool Exists(const char* table, int id);
    std::vector<std::string> Tables();
    std::string TableName(const std::string& typed);
    std::string ColumnName(const std::string& table, const std::string& typed);
    std::optional<int> FlowTableId(int flow, const std::string& table);

    TFIBDatabase& FCfg;
    TFIBTransaction& FCfgTr;
    TFIBDatabase* FWork;
    TFIBTransaction* FWorkTr;
};

}  // namespace quillon::config
