#pragma once
// The datasets of the flow configuration window and the rows its check boxes and lookup
// lists write: which tables of the work database a data flow carries (DD_TABLES), which
// columns of each (DD_FIELDS), and each column's lookup table and key field, proposed
// from the work database's foreign keys.
//
// Every write is one step on the configuration transaction, committed whole or undone
// whole: a failed step leaves neither a table row without column rows nor half a table,
// and the datasets show what the database holds again before the error travels on.
#include <Qt>

#include <optional>
#include <string>
#include <vector>

#include "dbaccess/EnhIBDataSet.h"
#include "engine/Configuration.h"
#include "ui/Databases.h"

namespace quillon {

// A column's lookup table and key field.
using TReference = config::TLookup;

class TFlowCfgData {
public:
    explicit TFlowCfgData(const TDatabases& dbs);
    virtual ~TFlowCfgData();
    TFlowCfgData(const TFlowCfgData&) = delete;
    TFlowCfgData& operator=(const TFlowCfgData&) = delete;

    // The data flow (DD_PUBLICATIONS.ID).
    int Tag = 0;

    TEnhIBDataSet Tables_lb_qr;  // the work database's relations
    TEnhIBDataSet Fields_lb_qr;  // the columns of relation :TableName
    TEnhIBDataSet Tables_qr;     // the flow's table rows (:PublicationId)
    // The column rows of one table row (:TableId); of one column (:FieldName) while narrowed.
    TEnhIBDataSet Fields_qr;

    // What an opener does: the flow into Tag and :PublicationId, then Tables_qr,
    // Tables_lb_qr, Fields_qr and Fields_lb_qr opened in this order.
    void OpenFlow(int publicationId);
    void CloseAll();

    // The relations' names in the catalogue's order, trimmed.
    std::vector<std::string> RelationNames();
    // The columns of a relation by name, trimmed; none for a name the catalogue lacks.
    std::vector<std::string> ColumnNames(const std::string& relation);
    // The opening check state of each table: one grouped count of the flow's column rows
    // and one of the catalogue's columns, whatever the number of tables.
    std::vector<Qt::CheckState> TableStates(const std::vector<std::string>& tables);
    Qt::CheckState TableState(const std::string& table) { return TableStates({table}).front(); }

    // Makes a table the selected one: Tables_qr on its flow row and Fields_qr holding its
    // column rows (closed when it is not in the flow). Returns the configured columns.
    std::vector<std::string> SelectTable(const std::string& table);
    const std::string& SelectedTable() const { return FSelected; }

    // The row of a column of the selected table, read through the narrowed Fields_qr;
    // nothing when the flow does not carry the column.
    std::optional<TReference> ColumnRow(const std::string& column);

    // Puts the table into the flow with every column it lacks (lookups proposed); columns
    // already there keep their rows. The table becomes the selected one.
    void AddTable(const std::string& table);
    // Takes the table and its column rows out of the flow.
    void DropTable(const std::string& table);
    // Puts one column of a table into the flow (adding the table row when it has none) or
    // takes it out (taking the table row out with its last column). Returns how many
    // columns of the table the flow carries afterwards.
    int SetColumn(const std::string& table, const std::string& column, bool inFlow);
    // The lookup table or key field of a column of the selected table; nothing is written
    // when the flow does not carry the column or the value is already stored.
    void SetRefTable(const std::string& column, const std::string& value);
    void SetRefField(const std::string& column, const std::string& value);

private:
    template <class F>
    void Step(F&& f);
    void Resync();
    bool FindFlowRow(const std::string& table);
    int FlowRowId() const;
    void InsertFlowRow(const std::string& table);
    void InsertColumnRow(int tableId, const std::string& table, const std::string& column);
    void OpenFieldList(int tableId);
    void NarrowTo(int tableId, const std::string& column);
    bool FindColumnRow(const std::string& column);
    void SetColumnValue(const std::string& column, const char* fieldName, const std::string& value);

    TDatabases FDbs;
    std::string FSelected;
    std::optional<int> FFlowRowId;
    bool FBatchProposals = false;
};

}  // namespace quillon
