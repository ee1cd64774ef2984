#pragma once
// Building the windows' datasets in code: the statements of a dataset over one table,
// and its persistent fields (data and lookup).
#include <string>
#include <vector>

#include "dbaccess/EnhIBDataSet.h"

class TFIBDatabase;
class TFIBTransaction;

namespace quillon {

// The work database's user relations by trimmed name (RDB$RELATION_NAME), without the
// replication's own log tables, which are never replicated.
extern const char* const kUserRelationsSQL;

// The five statements of a dataset that edits one table by its ID column. columns are
// the table's columns in order, ID first; selectTail follows the select's column list and
// table on a line of its own (macro references, a condition, an order), empty for none.
// Insert writes every column from the new row, update every column but ID to the row with
// the old ID; delete and refresh address the row by its old ID.
void SetTableStatements(TFIBDataSet& ds, const std::string& table, const std::vector<std::string>& columns,
                        const std::string& selectTail = {});

// A select-only dataset over one table (no condition and no order unless selectTail
// gives them).
void SetSelectStatement(TFIBDataSet& ds, const std::string& table, const std::vector<std::string>& columns,
                        const std::string& selectTail = {});

// Connection, transaction and the settings every window dataset has: server errors of
// an open shown in the server's words.
void AttachDataSet(TEnhIBDataSet& ds, TFIBDatabase& db, TFIBTransaction& tr);

// Persistent fields, appended in the order of the calls. size 0 for non-text fields.
TField& AddIntegerField(TFIBDataSet& ds, const std::string& name, bool required = false);
TField& AddStringField(TFIBDataSet& ds, const std::string& name, int size, bool required = false);
// A text whose value is resultField of the row of lookup whose lookupKey equals this
// dataset's keyField; in a grid it is chosen from the looked-up names.
TField& AddLookupField(TFIBDataSet& ds, const std::string& name, TFIBDataSet& lookup, const std::string& keyField,
                       const std::string& lookupKey, const std::string& resultField, int size, bool required);

// Reopens a dataset after its select parameter name got value (closing it first).
void ReopenWithParam(TEnhIBDataSet& ds, const std::string& name, const TFIBVariant& value);

}  // namespace quillon
