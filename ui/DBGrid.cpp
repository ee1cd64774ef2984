#include "ui/DBGrid.h"

#include <QHeaderView>
#include <QKeyEvent>

#include "dbaccess/MessageDlg.h"
#include "ui/DataSetModel.h"
#include "ui/LookupDelegate.h"

TDBGrid::TDBGrid(QWidget* parent) : QTableView(parent) {
    setItemDelegate(new TLookupDelegate(this));
    setSelectionBehavior(QAbstractItemView::SelectItems);
    // Rows as tall as a line of text; the last column takes the width that is left.
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 8);
    horizontalHeader()->setStretchLastSection(true);
}

void TDBGrid::SetDataSetModel(TDataSetModel* model) {
    FModel = model;
    setModel(model);
    if (!model) return;
    connect(model, &TDataSetModel::CurrentRowChanged, this, &TDBGrid::FollowDataSet);
    connect(model, &QAbstractItemModel::modelReset, this, &TDBGrid::FollowDataSet);
    FollowDataSet();
}

void TDBGrid::FollowDataSet() {
    TFIBDataSet* ds = FModel ? FModel->DataSet() : nullptr;
    if (!ds || !ds->Active() || ds->CurrentRow() < 0 || ds->CurrentRow() >= FModel->rowCount()) return;
    if (currentIndex().isValid() && currentIndex().row() == ds->CurrentRow()) return;
    FRestoring = true;
    setCurrentIndex(FModel->index(ds->CurrentRow(), currentIndex().isValid() ? currentIndex().column() : 0));
    FRestoring = false;
}

void TDBGrid::Run(const std::function<void()>& action) {
    try {
        action();
    } catch (const std::exception& e) {
        msgdlg::MessageDlg(e.what(), mtError, Buttons(mbOK));
    }
}

void TDBGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTableView::currentChanged(current, previous);
    if (!FModel || FRestoring || !current.isValid() || current.row() == previous.row()) return;
    TFIBDataSet* ds = FModel->DataSet();
    if (!ds || !ds->Active() || ds->CurrentRow() == current.row()) return;
    // A pending row that the grid has just left is posted first (a row the grid itself
    // inserted is already the dataset's current row).
    const int pendingRow = ds->CurrentRow();
    if (!LeaveRow()) {
        // The row stays in edit: go back to it.
        FRestoring = true;
        setCurrentIndex(FModel->index(pendingRow, previous.column()));
        FRestoring = false;
        return;
    }
    // Dropping an untouched new row may have moved the grid already.
    const int row = currentIndex().row();
    if (row >= 0 && row < ds->RecordCount() && row != ds->CurrentRow()) Run([&] { ds->MoveTo(row); });
}

bool TDBGrid::LeaveRow() {
    TFIBDataSet* ds = FModel ? FModel->DataSet() : nullptr;
    if (!ds || !ds->Active() || ds->State() == TDataSetState::dsBrowse) return true;
    try {
        FModel->LeaveRow();
        return true;
    } catch (const std::exception& e) {
        msgdlg::MessageDlg(e.what(), mtError, Buttons(mbOK));
        return false;
    }
}

void TDBGrid::keyPressEvent(QKeyEvent* event) {
    if (!FModel || state() == QAbstractItemView::EditingState) {
        QTableView::keyPressEvent(event);
        return;
    }
    const int row = currentIndex().isValid() ? currentIndex().row() : 0;
    const int column = currentIndex().isValid() ? currentIndex().column() : 0;
    switch (event->key()) {
        case Qt::Key_Escape: Run([&] { FModel->CancelRow(); }); return;
        case Qt::Key_Insert:
            if (FModel->ReadOnly) break;
            Run([&] {
                FModel->InsertRow(row);
                setCurrentIndex(FModel->index(FModel->DataSet()->CurrentRow(), column));
            });
            return;
        case Qt::Key_Delete:
            if ((event->modifiers() & Qt::ControlModifier) && !FModel->ReadOnly) {
                if (currentIndex().isValid()) Run([&] { FModel->DeleteRowConfirmed(row); });
                return;
            }
            break;
        case Qt::Key_Down:
            if (currentIndex().isValid() && row == FModel->rowCount() - 1 && !FModel->ReadOnly) {
                Run([&] {
                    FModel->InsertRow(FModel->rowCount());
                    setCurrentIndex(FModel->index(FModel->DataSet()->CurrentRow(), column));
                });
                return;
            }
            break;
        default: break;
    }
    QTableView::keyPressEvent(event);
}
