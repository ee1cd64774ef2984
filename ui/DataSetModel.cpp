/*
 * Shows a TFIBDataSet to Qt item views as a flat table and keeps the views in step by turning the
 * dataset's observer calls (reset, row inserted, removed or changed, current row) into the
 * matching begin/end model signals. ResolveColumns caches one field pointer and one title per
 * shown column, taken from the explicit column list or from every visible field. That cache is
 * emptied when the dataset is about to reset and rebuilt after the reset. Edits from a view pass
 * through Guard, which reports a dataset error through OnError or a message box and makes the Qt
 * call return false. Text is converted between WIN1251 in the dataset and QString on the screen.
 */
#include "ui/DataSetModel.h"

#include "dbaccess/MessageDlg.h"
#include "fib/FIBError.h"
#include "ui/ScreenText.h"

TDataSetModel::TDataSetModel(TFIBDataSet* dataSet, QObject* parent) : QAbstractTableModel(parent) {
    SetDataSet(dataSet);
}

// Unregisters from the dataset so it cannot notify a model that no longer exists.
TDataSetModel::~TDataSetModel() {
    if (FDataSet) FDataSet->RemoveObserver(this);
}

// The old dataset stops observing before the pointer changes, so only one dataset ever notifies
// this model; the reset bracket makes views drop their rows and columns.
void TDataSetModel::SetDataSet(TFIBDataSet* dataSet) {
    beginResetModel();
    if (FDataSet) FDataSet->RemoveObserver(this);
    FDataSet = dataSet;
    if (FDataSet) FDataSet->AddObserver(this);
    ResolveColumns();
    endResetModel();
}

void TDataSetModel::SetColumns(std::vector<TColumn> columns) {
    beginResetModel();
    FColumns = std::move(columns);
    ResolveColumns();
    endResetModel();
}

// With explicit columns, a field the dataset lacks still takes a nullptr slot, so column numbers
// stay aligned with FColumns; its title then falls back to the field name. Without columns, hidden
// fields are skipped, so column and field numbers differ: fields ID (hidden), NAME, CODE give
// column 0 NAME and column 1 CODE.
void TDataSetModel::ResolveColumns() {
    FFields.clear();
    FTitles.clear();
    if (!FColumns.empty()) {
        for (const auto& c : FColumns) {
            TField* f = FDataSet ? FDataSet->FindField(c.FieldName) : nullptr;
            FFields.push_back(f);
            FTitles.push_back(!c.Title.isEmpty() ? c.Title : quillon::FromWin1251(f ? f->DisplayLabel() : c.FieldName));
        }
        return;
    }
    if (!FDataSet) return;
    for (int i = 0; i < FDataSet->FieldCount(); ++i) {
        TField& f = FDataSet->Fields(i);
        if (!f.Visible) continue;
        FFields.push_back(&f);
        FTitles.push_back(quillon::FromWin1251(f.DisplayLabel()));
    }
}

TField* TDataSetModel::ColumnField(int column) const {
    if (column < 0 || column >= static_cast<int>(FFields.size())) return nullptr;
    return FFields[static_cast<std::size_t>(column)];
}

int TDataSetModel::rowCount(const QModelIndex& parent) const {
    // FResetting reports no rows between DataSetAboutToReset and DataSetReset, while FFields is
    // empty and the dataset's fields may be changing.
    if (parent.isValid() || !FDataSet || !FDataSet->Active() || FResetting) return 0;
    return FDataSet->RecordCount();
}

int TDataSetModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(FFields.size());
}

QVariant TDataSetModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid)) return {};
    TField* f = ColumnField(index.column());
    if (!f) return {};
    try {
        switch (role) {
            case Qt::DisplayRole:
            case Qt::EditRole: return quillon::FromWin1251(f->TextAt(index.row()));
            case Qt::TextAlignmentRole:
                // Numeric fields are right-aligned; every other type keeps the view's default
                // alignment.
                if (f->DataType() == ftInteger || f->DataType() == ftFloat)
                    return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
                return {};
            // Only lookup fields answer this role, with the looked-up result names that an editor
            // can offer.
            case LookupListRole:
                if (f->Lookup()) return LookupItems(index.column());
                return {};
            default: return {};
        }
    } catch (const std::exception&) {
        return {};  // a misconfigured lookup shows nothing rather than stopping the paint
    }
}

QVariant TDataSetModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole) return {};
    if (orientation == Qt::Horizontal) {
        if (section < 0 || section >= static_cast<int>(FTitles.size())) return {};
        return FTitles[static_cast<std::size_t>(section)];
    }
    // The vertical header numbers rows from 1, so row 0 shows 1.
    return section + 1;
}

Qt::ItemFlags TDataSetModel::flags(const QModelIndex& index) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid)) return Qt::NoItemFlags;
    Qt::ItemFlags result = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    const TField* f = ColumnField(index.column());
    // A cell is editable only when both the model and its field allow it; a column without a field
    // is never editable.
    if (!ReadOnly && f && !f->ReadOnly) result |= Qt::ItemIsEditable;
    return result;
}

QStringList TDataSetModel::LookupItems(int column) const {
    QStringList items;
    const TField* f = ColumnField(column);
    // A lookup dataset that is closed, or that lacks the result field, gives an empty list instead
    // of an error.
    if (!f || !f->Lookup() || !f->LookupDataSet || !f->LookupDataSet->Active()) return items;
    const TField* result = f->LookupDataSet->FindField(f->LookupResultField);
    if (!result) return items;
    for (int row = 0; row < f->LookupDataSet->RecordCount(); ++row) items << quillon::FromWin1251(result->TextAt(row));
    return items;
}

// The text is converted first, so text WIN1251 refuses leaves the dataset's position and state
// untouched. The row is moved to only when it differs, so a row already being edited keeps its
// pending changes.
void TDataSetModel::SetValue(int row, int column, const QString& text) {
    TField* f = ColumnField(column);
    if (!FDataSet || !f) throw EFIBError("No field in column " + std::to_string(column));
    const std::string value = quillon::ToWin1251Exact(text);
    if (row != FDataSet->CurrentRow()) FDataSet->MoveTo(row);
    FDataSet->Edit();
    f->SetAsString(value);
}

// At or past the end the record is appended; otherwise the dataset moves to that row and inserts
// there. With 3 records, row 3 appends and row 1 inserts at position 1.
void TDataSetModel::InsertRow(int row) {
    if (!FDataSet) throw EFIBError("No dataset");
    if (row >= FDataSet->RecordCount()) {
        FDataSet->Append();
    } else {
        FDataSet->MoveTo(row);
        FDataSet->Insert();
    }
}

void TDataSetModel::DeleteRow(int row) {
    if (!FDataSet) throw EFIBError("No dataset");
    if (row != FDataSet->CurrentRow()) FDataSet->MoveTo(row);
    FDataSet->Delete();
}

// Titles go back to WIN1251 because the message box takes std::string; an empty value reads
// "(empty)", for example "NAME: A1, CODE: (empty)".
std::string TDataSetModel::RowDescription(int row) const {
    std::string text;
    for (int c = 0; c < columnCount(); ++c) {
        const TField* f = ColumnField(c);
        if (!f) continue;
        std::string value;
        try {
            value = f->TextAt(row);
        } catch (const std::exception&) {
            // A lookup that cannot be read names nothing.
        }
        text += (text.empty() ? "" : ", ") + quillon::ToWin1251(FTitles[static_cast<std::size_t>(c)]) + ": " +
                (value.empty() ? "(empty)" : value);
    }
    return text;
}

bool TDataSetModel::DeleteRowConfirmed(int row) {
    // An installed OnDeleteRow handles both the question and the deletion; this model then deletes
    // nothing itself.
    if (OnDeleteRow) return OnDeleteRow(row);
    if (MessageDlg("Delete record?\n" + RowDescription(row), mtConfirmation, mbOKCancel) != mrOk) return false;
    DeleteRow(row);
    return true;
}

void TDataSetModel::LeaveRow() {
    if (FDataSet && FDataSet->Active()) FDataSet->CheckBrowseMode();
}

void TDataSetModel::CancelRow() {
    if (FDataSet && FDataSet->Active()) FDataSet->Cancel();
}

void TDataSetModel::Report(const std::exception& e) {
    if (OnError)
        OnError(e);
    else
        MessageDlg(e.what(), mtError, Buttons(mbOK));
}

// Turns an exception into a report and a false result, because Qt's item-model calls must not
// throw.
bool TDataSetModel::Guard(const std::function<void()>& action) {
    try {
        action();
        return true;
    } catch (const std::exception& e) {
        Report(e);
        return false;
    }
}

bool TDataSetModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::EditRole || !checkIndex(index, CheckIndexOption::IndexIsValid)) return false;
    return Guard([&] { SetValue(index.row(), index.column(), value.toString()); });
}

bool TDataSetModel::insertRows(int row, int count, const QModelIndex& parent) {
    // Only one row per call; row may equal rowCount, which InsertRow turns into an append.
    if (parent.isValid() || count != 1 || row < 0 || row > rowCount()) return false;
    return Guard([&] { InsertRow(row); });
}

bool TDataSetModel::removeRows(int row, int count, const QModelIndex& parent) {
    if (parent.isValid() || count < 1 || row < 0 || row + count > rowCount()) return false;
    return Guard([&] {
        // The same row number is deleted count times because each deletion moves the following
        // rows up: row 2 with count 3 removes rows 2, 3 and 4. The first error stops the loop, and
        // rows already deleted stay deleted.
        for (int i = 0; i < count; ++i) DeleteRow(row);
    });
}

// Qt calls revert, so an error from the cancel is reported here rather than thrown.
void TDataSetModel::revert() {
    try {
        CancelRow();
    } catch (const std::exception& e) {
        Report(e);
    }
}

void TDataSetModel::DataSetAboutToReset() {
    // FResetting is set after beginResetModel, and rowCount returns 0 until DataSetReset clears
    // it.
    beginResetModel();
    FResetting = true;
    FFields.clear();  // default fields may be destroyed while the dataset changes
    FTitles.clear();
}

void TDataSetModel::DataSetReset() {
    FResetting = false;
    ResolveColumns();
    endResetModel();
}

// Each single-row notification opens or closes one Qt insert or remove bracket, so the dataset has
// to send them in pairs.
void TDataSetModel::RowAboutToBeInserted(int row) { beginInsertRows({}, row, row); }
void TDataSetModel::RowInserted(int) { endInsertRows(); }
void TDataSetModel::RowAboutToBeRemoved(int row) { beginRemoveRows({}, row, row); }
void TDataSetModel::RowRemoved(int) { endRemoveRows(); }

void TDataSetModel::RowChanged(int row) {
    // The whole row is repainted, from the first shown column to the last.
    if (columnCount() > 0) emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

void TDataSetModel::CurrentChanged(int row) { emit CurrentRowChanged(row); }

// The dataset is already gone, so the pointer is dropped without RemoveObserver; explicit columns
// then keep only their titles or field names.
void TDataSetModel::DataSetDestroyed() {
    beginResetModel();
    FDataSet = nullptr;
    ResolveColumns();
    endResetModel();
}
