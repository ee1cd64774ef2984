/*
 * Keeps a data flow's configuration rows in step with the window's check boxes and lookup edits.
 * Tables_qr holds the flow's DD_TABLES rows, Fields_qr holds the DD_FIELDS rows of the selected
 * table, and Tables_lb_qr and Fields_lb_qr read the work database's catalogue. SelectTable records
 * FSelected and FFlowRowId, which ColumnRow, SetColumn and the value setters then use. Every write
 * runs inside Step. Step wraps the change in a TConfigStep savepoint with the datasets'
 * auto-commit held off and commits on success. On an exception it rolls back to the savepoint,
 * then calls Resync to reopen Tables_qr and reselect FSelected before the error goes on.
 */
#include "ui/FlowCfgData.h"

#include <map>
#include <string>

#include "engine/Configuration.h"
#include "engine/SqlText.h"
#include "fib/FIBDatabase.h"
#include "fib/FIBTransaction.h"
#include "ui/CheckStates.h"
#include "ui/DataSetDefs.h"

namespace quillon {

namespace {

// NarrowTo puts this text into Fields_qr's %rel macro, so the dataset holds only rows named
// :FieldName. OpenFieldList empties the macro again to give back the full list.
const char* const kNarrowed = "and (NAME=:FieldName)";

// The configured columns of each table row of a flow.
const char* const kConfiguredCountsSQL =
    "select t.ID, count(f.ID) from DD_TABLES t\n"
    "left join DD_FIELDS f on f.TABLE_ID = t.ID\n"
    "where t.PUBLICATION_ID = :PublicationId\n"
    "group by t.ID";

// Writes the macro only when its text differs, so repeated calls with the same value leave the
// statement alone. A macro that is not found is skipped.
void SetMacro(TEnhIBDataSet& ds, const char* name, const std::string& value) {
    TMacroParam* m = ds.MacroByName(0, name);
    if (m && m->Value() != value) m->SetValue(value);
}

// A parameter the statement lacks is skipped rather than raising.
void SetParam(TEnhIBDataSet& ds, const char* name, const TFIBVariant& value) {
    if (TFIBParam* p = ds.ParamByName(name)) p->SetValue(value);
}

// The trimmed texts of one column of every buffered row.
std::vector<std::string> ColumnTexts(TFIBDataSet& ds, const char* fieldName) {
    std::vector<std::string> texts;
    // A closed dataset gives an empty list, which SelectTable and AddTable rely on when Fields_qr
    // was closed.
    if (!ds.Active()) return texts;
    const TField& f = ds.FieldByName(fieldName);
    // Rows are read by index up to RecordCount, and each text is trimmed.
    for (int row = 0; row < ds.RecordCount(); ++row) texts.push_back(fib::Trim(f.TextAt(row)));
    return texts;
}

// One step on the configuration transaction: the datasets' own commits held back, a
// savepoint set; Done releases it and commits, leaving without Done undoes the step.
class TConfigStep {
public:
    // Each dataset's AutoCommit flag is saved in the same order as FSets, so RestoreAutoCommit can
    // pair them by index. If the savepoint fails, the flags are put back here, because a
    // destructor never runs for a constructor that throws.
    TConfigStep(TFIBDatabase& db, TFIBTransaction& tr, std::vector<TFIBDataSet*> sets)
        : FDb(db), FTr(tr), FSets(std::move(sets)) {
        for (TFIBDataSet* ds : FSets) {
            FAutoCommit.push_back(ds->AutoCommit);
            ds->AutoCommit = false;
        }
        try {
            Exec("savepoint DD_FLOWCFG_STEP");
        } catch (...) {
            RestoreAutoCommit();
            throw;
        }
    }
    // Without Done, every change since the savepoint is rolled back. Errors are swallowed because
    // this can run while another exception is unwinding.
    ~TConfigStep() {
        if (!FDone) {
            try {
                Exec("rollback to savepoint DD_FLOWCFG_STEP");
                Exec("release savepoint DD_FLOWCFG_STEP only");
            } catch (...) {
            }
        }
        RestoreAutoCommit();
    }
    TConfigStep(const TConfigStep&) = delete;
    TConfigStep& operator=(const TConfigStep&) = delete;

    // The savepoint is released before FDone is set, so a failed release still leaves the
    // destructor to roll back. CommitRetaining then commits the whole configuration transaction.
    void Done() {
        Exec("release savepoint DD_FLOWCFG_STEP only");
        FDone = true;
        FTr.CommitRetaining();
    }

private:
    void Exec(const char* sql) {
        TFIBQuery q(&FDb, &FTr);
        // Turns off the query's parameter checking before the savepoint statements are set and
        // run.
        q.SetParamCheck(false);
        q.SetSQL(sql);
        q.ExecQuery();
    }
    void RestoreAutoCommit() {
        for (std::size_t i = 0; i < FSets.size(); ++i) FSets[i]->AutoCommit = FAutoCommit[i];
    }

    TFIBDatabase& FDb;
    TFIBTransaction& FTr;
    std::vector<TFIBDataSet*> FSets;
    std::vector<bool> FAutoCommit;
    bool FDone = false;
};

}  // namespace

// The two lookup datasets read the work database. Tables_qr and Fields_qr write the configuration
// database with generated keys and AutoCommit on, and TConfigStep holds that AutoCommit off during
// a step.
TFlowCfgData::TFlowCfgData(const TDatabases& dbs) : FDbs(dbs) {
    AttachDataSet(Tables_lb_qr, dbs.Work, dbs.WorkTr);
    Tables_lb_qr.SetSelectSQL(config::OfferedTablesSQL());

    AttachDataSet(Fields_lb_qr, dbs.Work, dbs.WorkTr);
    Fields_lb_qr.SetSelectSQL(config::OfferedColumnsSQL());

    AttachDataSet(Tables_qr, dbs.Config, dbs.ConfigTr);
    SetTableStatements(Tables_qr, "DD_TABLES", {"ID", "NAME", "PUBLICATION_ID", "GEN_NAME"}, "%filter\n%sorts");
    SetMacro(Tables_qr, "filter", "where (PUBLICATION_ID=:PublicationId)");
    SetMacro(Tables_qr, "sorts", "order by PUBLICATION_ID, NAME");
    Tables_qr.KeyField = "ID";
    Tables_qr.KeyGenerator = config::kTablesKeyGenerator;
    Tables_qr.AutoCommit = true;

    AttachDataSet(Fields_qr, dbs.Config, dbs.ConfigTr);
    SetTableStatements(Fields_qr, "DD_FIELDS", {"ID", "NAME", "TABLE_ID", "REF_TABLE_NAME", "REF_FIELD_NAME"},
                       "%filter %rel\n%sorts");
    // The refresh statement needs both :TableId and the old ID, so a refreshed row stays inside
    // the open table's list.
    Fields_qr.SetRefreshSQL(
        "select ID, NAME, TABLE_ID, REF_TABLE_NAME, REF_FIELD_NAME\nfrom DD_FIELDS\n"
        "where (TABLE_ID = :TableId)and(ID = ?old_ID)");
    SetMacro(Fields_qr, "filter", "where (TABLE_ID = :TableId)");
    SetMacro(Fields_qr, "sorts", "order by TABLE_ID, NAME");
    Fields_qr.KeyField = "ID";
    Fields_qr.KeyGenerator = config::kFieldsKeyGenerator;
    Fields_qr.AutoCommit = true;
    AddIntegerField(Fields_qr, "ID");
    AddStringField(Fields_qr, "NAME", 31);
    AddIntegerField(Fields_qr, "TABLE_ID");
    AddStringField(Fields_qr, "REF_TABLE_NAME", 31);
    AddStringField(Fields_qr, "REF_FIELD_NAME", 31);
}

TFlowCfgData::~TFlowCfgData() = default;

// Tag is set first because TableStates and InsertFlowRow read it. Only Tables_qr is closed before
// its parameter changes.
void TFlowCfgData::OpenFlow(int publicationId) {
    Tag = publicationId;
    Tables_qr.Close();
    SetParam(Tables_qr, "PublicationId", std::int64_t{publicationId});
    Tables_qr.Open();
    Tables_lb_qr.Open();
    Fields_qr.Open();
    Fields_lb_qr.Open();
}

void TFlowCfgData::CloseAll() {
    Tables_qr.Close();
    Tables_lb_qr.Close();
    Fields_qr.Close();
    Fields_lb_qr.Close();
}

std::vector<std::string> TFlowCfgData::RelationNames() {
    if (!Tables_lb_qr.Active()) Tables_lb_qr.Open();
    return ColumnTexts(Tables_lb_qr, "RDB$RELATION_NAME");
}

std::vector<std::string> TFlowCfgData::ColumnNames(const std::string& relation) {
    ReopenWithParam(Fields_lb_qr, "TableName", relation);
    return ColumnTexts(Fields_lb_qr, "RDB$FIELD_NAME");
}

// Uses one grouped query per database whatever the number of tables. For example, "orders" is
// matched regardless of case to flow row 7 stored as "ORDERS"; with configured[7]=3 and
// columns["ORDERS"]=5 this gives OpeningTableState(true, 3, 5). A table with no flow row is
// Unchecked, and a missing count counts as 0.
std::vector<Qt::CheckState> TFlowCfgData::TableStates(const std::vector<std::string>& tables) {
    std::map<int, int> configured;
    {
        TFIBQuery q(&FDbs.Config, &FDbs.ConfigTr);
        q.SetSQL(kConfiguredCountsSQL);
        q.ParamByName("PublicationId").SetAsInteger(Tag);
        // The left join with count(f.ID) gives 0, not a missing entry, for a flow row that has no
        // column rows.
        for (q.ExecQuery(); !q.Eof(); q.Next()) configured[q.Fields(0).AsInteger()] = q.Fields(1).AsInteger();
    }
    std::map<std::string, int> columns;
    {
        TFIBQuery q(&FDbs.Work, &FDbs.WorkTr);
        q.SetSQL(config::OfferedColumnCountsSQL());
        for (q.ExecQuery(); !q.Eof(); q.Next()) columns[fib::Trim(q.Fields(0).AsString())] = q.Fields(1).AsInteger();
    }
    // The flow rows by name, letter case ignored; the first of equal names counts.
    struct TFlowRow {
        int Id;
        std::string Name;
    };
    std::map<std::string, TFlowRow> rows;
    if (Tables_qr.Active()) {
        const TField& id = Tables_qr.FieldByName("ID");
        const TField& name = Tables_qr.FieldByName("NAME");
        // emplace does not replace an existing key, so the first of two rows with equal
        // upper-cased names is kept.
        for (int row = 0; row < Tables_qr.RecordCount(); ++row)
            rows.emplace(fib::UpperCase1251(name.TextAt(row)), TFlowRow{static_cast<int>(fib::VarToInt64(id.ValueAt(row))),
                                                                    fib::Trim(name.TextAt(row))});
    }
    std::vector<Qt::CheckState> states;
    for (const auto& table : tables) {
        const auto found = rows.find(fib::UpperCase1251(table));
        if (found == rows.end()) {
            states.push_back(Qt::Unchecked);
            continue;
        }
        const auto c = configured.find(found->second.Id);
        // The catalogue counts are looked up by the trimmed name as stored in the flow row, with
        // its case, not by the upper-cased key.
        const auto n = columns.find(found->second.Name);
        states.push_back(OpeningTableState(true, c == configured.end() ? 0 : c->second,
                                           n == columns.end() ? 0 : n->second));
    }
    return states;
}

bool TFlowCfgData::FindFlowRow(const std::string& table) {
    if (!Tables_qr.Active()) return false;
    // A successful Locate leaves Tables_qr on the matching row, which FlowRowId reads next.
    return Tables_qr.Locate("NAME", TFIBVariant{table}, TLocateOptions{true});
}

// Reads the current row, so it is meaningful only right after a successful FindFlowRow or
// InsertFlowRow.
int TFlowCfgData::FlowRowId() const { return Tables_qr.FieldByName("ID").AsInteger(); }

void TFlowCfgData::OpenFieldList(int tableId) {
    Fields_qr.Close();
    SetMacro(Fields_qr, "rel", "");
    SetParam(Fields_qr, "TableId", std::int64_t{tableId});
    Fields_qr.Open();
}

void TFlowCfgData::NarrowTo(int tableId, const std::string& column) {
    Fields_qr.Close();
    SetMacro(Fields_qr, "rel", kNarrowed);
    SetParam(Fields_qr, "TableId", std::int64_t{tableId});
    SetParam(Fields_qr, "FieldName", column);
    Fields_qr.Open();
}

// FFlowRowId is cleared first, so a table with no flow row leaves it empty. ColumnRow and
// SetColumn then treat the table as absent from the flow.
std::vector<std::string> TFlowCfgData::SelectTable(const std::string& table) {
    FSelected = table;
    FFlowRowId.reset();
    if (!FindFlowRow(table)) {
        Fields_qr.Close();
        return {};
    }
    FFlowRowId = FlowRowId();
    OpenFieldList(*FFlowRowId);
    return ColumnTexts(Fields_qr, "NAME");
}

// Narrows Fields_qr to one column, reads its lookup, then reopens the full list so Fields_qr is
// back in its selected state. A column without a row gives nothing.
std::optional<TReference> TFlowCfgData::ColumnRow(const std::string& column) {
    if (!FFlowRowId) return std::nullopt;
    NarrowTo(*FFlowRowId, column);
    std::optional<TReference> row;
    if (!Fields_qr.IsEmpty())
        row = TReference{Fields_qr.FieldByName("REF_TABLE_NAME").AsString(),
                         Fields_qr.FieldByName("REF_FIELD_NAME").AsString()};
    OpenFieldList(*FFlowRowId);
    return row;
}

template <class F>
void TFlowCfgData::Step(F&& f) {
    try {
        // The step lives inside the try, so its destructor rolls back before the catch runs
        // Resync. The datasets are therefore reopened on data that has already been restored.
        TConfigStep step(FDbs.Config, FDbs.ConfigTr, {&Tables_qr, &Fields_qr});
        f();
        step.Done();
    } catch (...) {
        Resync();
        throw;
    }
}

// Reopens Tables_qr and reselects FSelected so the datasets show what the database holds after a
// rollback.
void TFlowCfgData::Resync() {
    try {
        Tables_qr.Close();
        Tables_qr.Open();
        SelectTable(FSelected);
    } catch (...) {
        // The error that undid the step is the one to report.
    }
}

void TFlowCfgData::InsertFlowRow(const std::string& table) {
    Tables_qr.Append();
    Tables_qr.FieldByName("PUBLICATION_ID").SetAsInteger(Tag);
    Tables_qr.FieldByName("NAME").SetAsString(table);
    Tables_qr.Post();
}

// NewColumnRow proposes the name and lookup from the work database. Committing the work
// transaction with CommitRetaining lets the next proposal read the catalogue afresh.
void TFlowCfgData::InsertColumnRow(int tableId, const std::string& table, const std::string& column) {
    const config::TColumnRow row = config::NewColumnRow(FDbs.Work, FDbs.WorkTr, table, column);
    // The catalogue is read afresh for each column, except while a whole table is added.
    if (!FBatchProposals) FDbs.WorkTr.CommitRetaining();
    Fields_qr.Append();
    Fields_qr.FieldByName("TABLE_ID").SetAsInteger(tableId);
    Fields_qr.FieldByName("NAME").SetAsString(row.Name);
    Fields_qr.FieldByName("REF_TABLE_NAME").SetAsString(row.Lookup.Table);
    Fields_qr.FieldByName("REF_FIELD_NAME").SetAsString(row.Lookup.Field);
    Fields_qr.Post();
}

void TFlowCfgData::AddTable(const std::string& table) {
    // FSelected is set before the step so that Resync reselects this table after a failure.
    FSelected = table;
    Step([&] {
        if (!FindFlowRow(table)) InsertFlowRow(table);
        FFlowRowId = FlowRowId();
        const std::vector<std::string> columns = ColumnNames(table);
        OpenFieldList(*FFlowRowId);
        // Only columns the catalogue lists and the table row lacks are inserted, so existing rows
        // keep their lookups. For example, with catalogue A, B, C and configured B, rows for A and
        // C are added.
        const std::vector<std::string> missing = config::MissingColumns(columns, ColumnTexts(Fields_qr, "NAME"));
        // The catalogue is committed once for the whole table rather than after each column.
        FBatchProposals = true;
        // Clears FBatchProposals when the lambda leaves, even if an insert throws.
        struct TRestore {
            bool& Flag;
            ~TRestore() { Flag = false; }
        } restore{FBatchProposals};
        for (const auto& column : missing) InsertColumnRow(*FFlowRowId, table, column);
        FDbs.WorkTr.CommitRetaining();
    });
}

void TFlowCfgData::DropTable(const std::string& table) {
    FSelected = table;
    Step([&] {
        if (!FindFlowRow(table)) return;
        // Column rows are deleted before the table row. Delete is repeated on the current row
        // until Fields_qr is empty.
        OpenFieldList(FlowRowId());
        while (!Fields_qr.IsEmpty()) Fields_qr.Delete();
        Tables_qr.Delete();
        FFlowRowId.reset();
        Fields_qr.Close();
    });
}

// Reselects only when the table changes or Fields_qr is closed. Removing a column from a table not
// in the flow writes nothing and returns 0.
int TFlowCfgData::SetColumn(const std::string& table, const std::string& column, bool inFlow) {
    if (table != FSelected || !Fields_qr.Active()) SelectTable(table);
    int configured = 0;
    Step([&] {
        // Putting a column into a table with no flow row first creates that flow row.
        if (inFlow && !FFlowRowId) {
            InsertFlowRow(table);
            FFlowRowId = FlowRowId();
        }
        if (!FFlowRowId) return;
        NarrowTo(*FFlowRowId, column);
        if (inFlow && Fields_qr.IsEmpty())
            InsertColumnRow(*FFlowRowId, table, column);
        else if (!inFlow && !Fields_qr.IsEmpty())
            Fields_qr.Delete();
        OpenFieldList(*FFlowRowId);
        configured = Fields_qr.RecordCount();
        // When the last column is removed, for example when configured falls from 1 to 0,
        // FindFlowRow repositions Tables_qr and its row is deleted too.
        if (configured == 0 && FindFlowRow(table)) {
            Tables_qr.Delete();
            FFlowRowId.reset();
            Fields_qr.Close();
        }
    });
    return configured;
}

bool TFlowCfgData::FindColumnRow(const std::string& column) {
    // Each condition guards the next: a flow row, an open Fields_qr, then a Locate that moves
    // Fields_qr onto the column's row.
    return FFlowRowId && Fields_qr.Active() && Fields_qr.Locate("NAME", TFIBVariant{column}, TLocateOptions{true});
}

void TFlowCfgData::SetColumnValue(const std::string& column, const char* fieldName, const std::string& value) {
    if (!FindColumnRow(column)) return;
    TField& f = Fields_qr.FieldByName(fieldName);
    // The text is converted to the field's type and compared first, so an unchanged value opens no
    // step and commits nothing.
    if (fib::SameValue(f.Value(), f.Convert(value))) return;
    Step([&] {
        Fields_qr.Edit();
        f.SetAsString(value);
        Fields_qr.Post();
    });
}

void TFlowCfgData::SetRefTable(const std::string& column, const std::string& value) {
    SetColumnValue(column, "REF_TABLE_NAME", value);
}

void TFlowCfgData::SetRefField(const std::string& column, const std::string& value) {
    SetColumnValue(column, "REF_FIELD_NAME", value);
}

}  // namespace quillon
