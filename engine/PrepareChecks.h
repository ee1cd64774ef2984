#pragma once
// What is checked before a preparation changes anything: the work database itself, the
// names of its tables and the data flows that its capture triggers would follow. Each check
// gives every cause it finds as one sentence (WIN1251), so that the operator mends all of
// them at once; status and export name the flows' causes in the same words.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/CaptureTriggerText.h"
#include "engine/ItemGenerators.h"

class TReplicator;

namespace checks {

// The replication's own tables of a prepared database, never captured themselves.
bool IsLogTable(const std::string& table);

// A column of a user table as the catalogue describes it.
struct TColumn {
    std::string Name;
    bool Computed = false;
    bool Array = false;
};

// The user tables of the work database and its dialect.
struct TCatalogue {
    int Dialect = 1;
    std::map<std::string, std::vector<TColumn>> Tables;  // no views, no system tables
    std::vector<std::string> Views;
    // Single columns that a unique index of their table covers alone, as TABLE.COLUMN.
    std::vector<std::string> UniqueColumns;
    // Tables (TABLE) and columns (TABLE.COLUMN) whose plain names the server reads only in
    // quotes, being reserved words (ORDER, VALUE, ...).
    std::vector<std::string> ReservedNames;
    // The users' generators (neither the system's nor the replication's own).
    std::vector<std::string> Generators;
};
TCatalogue ReadCatalogue(TReplicator& r);

// One configured field of a data flow of an item that the publisher sends (Field.Name
// empty: the flow names the table without fields).
struct TFlowField {
    std::string Flow;
    std::string Table;
    TCaptureField Field;
};
std::vector<TFlowField> ReadFlowFields(TReplicator& r, std::int32_t publisher);

// Causes that keep the flows from being captured as configured: tables, columns and
// lookups the database does not have (letter case counts), lookups that are not unique,
// names that need quotes, columns whose values cannot travel.
std::vector<std::string> FlowProblems(const TCatalogue& catalogue, const std::vector<TFlowField>& flows);

// Generators that the items the database sends name and that it lacks: their exports would
// fail. named: as itemgenerators::SentBy gives them.
std::vector<std::string> GeneratorProblems(const TCatalogue& catalogue,
                                           const std::vector<itemgenerators::TItemGenerator>& named);

// Causes that keep the database's tables from being prepared: its dialect, table names that
// need quotes or make object names too long.
std::vector<std::string> DatabaseProblems(const TCatalogue& catalogue);

// The causes as one message, each on a line of its own; "" for none.
std::string JoinCauses(const std::vector<std::string>& causes);

}  // namespace checks
