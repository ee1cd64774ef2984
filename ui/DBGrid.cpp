/*
 * Implements TDBGrid, a table view whose current row follows a TDataSetModel's dataset current row
 * in both directions. A move in the grid arrives in currentChanged, which posts the row being left
 * through LeaveRow and then moves the dataset. A dataset move arrives in FollowDataSet. FRestoring
 * marks the grid's own setCurrentIndex calls, so currentChanged does not act on them a second
 * time. Keys, the context menu and the Add/Delete buttons all end in AddRow, InsertAt,
 * DeleteCurrentRow or CancelOnEscape. These wrap model calls in Run, so an exception shows as an
 * error dialog instead of leaving the handler.
 */
#include "ui/DBGrid.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QStyle>
#include <QToolTip>

#include "dbaccess/MessageDlg.h"
#include "ui/DataSetModel.h"
#include "ui/LookupDelegate.h"

TDBGrid::TDBGrid(QWidget* parent) : QTableView(parent) {
    setItemDelegate(new TLookupDelegate(this));
    // The selection is per cell, so moving along a row only changes the column.
    setSelectionBehavior(QAbstractItemView::SelectItems);
    // Rows as tall as a line of text; the last column takes the width that is left.
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 8);
    horizontalHeader()->setStretchLastSection(true);
}

void TDBGrid::SetDataSetModel(TDataSetModel* model) {
    FModel = model;
    setModel(model);
    // A null model empties the view and connects nothing.
    if (!model) return;
    connect(model, &TDataSetModel::CurrentRowChanged, this, &TDBGrid::FollowDataSet);
    connect(model, &QAbstractItemModel::modelReset, this, &TDBGrid::FollowDataSet);
    // The grid is put on the dataset's row before any buttons are added.
    FollowDataSet();
    AddButtons();
}

void TDBGrid::AddButtons() {
    // The buttons take the grid's place in its window, the grid above them.
    QWidget* parent = parentWidget();
    // The FAddButton check makes the buttons appear once per grid. A read-only model gets none,
    // and a grid with no parent has nowhere to put them.
    if (FAddButton || FModel->ReadOnly || !parent) return;
    auto* box = new QWidget(parent);
    box->setObjectName(objectName() + "_box");
    if (auto* splitter = qobject_cast<QSplitter*>(parent)) {
        // In a splitter the box takes the grid's own index, so the splitter's sizes stay with that
        // pane.
        splitter->replaceWidget(splitter->indexOf(this), box);
    } else if (parent->layout()) {
        // replaceWidget hands back the layout item that held the grid; deleting it frees only that
        // item, not the grid.
        delete parent->layout()->replaceWidget(this, box);
    } else {
        // With neither a splitter nor a layout the box is discarded and the grid stays without
        // buttons.
        delete box;
        return;
    }
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    // Adding the grid to the box's layout moves the grid into the box.
    column->addWidget(this);
    auto* row = new QHBoxLayout();
    column->addLayout(row);
    FAddButton = new QPushButton(tr("Add"), box);
    FAddButton->setToolTip(tr("Add a row (Insert; Down on the last row)"));
    FDeleteButton = new QPushButton(tr("Delete"), box);
    FDeleteButton->setToolTip(tr("Delete the current row (Ctrl+Delete)"));
    for (QPushButton* b : {FAddButton, FDeleteButton}) {
        b->setObjectName(objectName() + (b == FAddButton ? "_add" : "_delete"));
        b->setAutoDefault(false);  // Enter in a dialog does not press them
        row->addWidget(b);
    }
    row->addStretch();
    // In the Tab order the buttons follow the grid.
    QWidget::setTabOrder(this, FAddButton);
    QWidget::setTabOrder(FAddButton, FDeleteButton);
    connect(FAddButton, &QPushButton::clicked, this, [this] {
        // The focus goes back to the grid first, so after the click the grid, not the button,
        // takes the keys.
        setFocus();
        AddRow();
    });
    connect(FDeleteButton, &QPushButton::clicked, this, [this] {
        setFocus();
        DeleteCurrentRow();
    });
}

void TDBGrid::FollowDataSet() {
    TFIBDataSet* ds = FModel ? FModel->DataSet() : nullptr;
    // Nothing to follow when the dataset is closed, has no current row, or its row is past the
    // model's row count.
    if (!ds || !ds->Active() || ds->CurrentRow() < 0 || ds->CurrentRow() >= FModel->rowCount()) return;
    // When the grid is already there it is left alone, which also avoids a needless
    // currentChanged.
    if (currentIndex().isValid() && currentIndex().row() == ds->CurrentRow()) return;
    FRestoring = true;
    // The column is kept; with no current cell the grid starts at column 0.
    setCurrentIndex(FModel->index(ds->CurrentRow(), currentIndex().isValid() ? currentIndex().column() : 0));
    FRestoring = false;
}

void TDBGrid::Run(const std::function<void()>& action) {
    try {
        action();
    } catch (const std::exception& e) {
        // Only exceptions derived from std::exception are caught and shown; the grid stays as it
        // was.
        msgdlg::MessageDlg(e.what(), mtError, Buttons(mbOK));
    }
}

void TDBGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTableView::currentChanged(current, previous);
    // Only a change of row matters; column moves and the grid's own restorations are ignored.
    if (!FModel || FRestoring || !current.isValid() || current.row() == previous.row()) return;
    TFIBDataSet* ds = FModel->DataSet();
    // When the dataset is already on that row, as after InsertAt, there is nothing to post or
    // move.
    if (!ds || !ds->Active() || ds->CurrentRow() == current.row()) return;
    // A pending row that the grid has just left is posted first (a row the grid itself
    // inserted is already the dataset's current row).
    const int pendingRow = ds->CurrentRow();
    if (!LeaveRow()) {
        // The row stays in edit: go back to it.
        FRestoring = true;
        // FRestoring keeps this step back to the pending row from reaching currentChanged's
        // posting logic again.
        setCurrentIndex(FModel->index(pendingRow, previous.column()));
        FRestoring = false;
        return;
    }
    // Dropping an untouched new row may have moved the grid already.
    const int row = currentIndex().row();
    // The row is read again after LeaveRow, and it is checked against RecordCount, so a row index
    // that vanished is not moved to.
    if (row >= 0 && row < ds->RecordCount() && row != ds->CurrentRow()) Run([&] { ds->MoveTo(row); });
}

bool TDBGrid::LeaveRow() {
    TFIBDataSet* ds = FModel ? FModel->DataSet() : nullptr;
    // Browse state means nothing is pending, so the model is not called.
    if (!ds || !ds->Active() || ds->State() == TDataSetState::dsBrowse) return true;
    try {
        FModel->LeaveRow();
        return true;
    } catch (const std::exception& e) {
        msgdlg::MessageDlg(e.what(), mtError, Buttons(mbOK));
        return false;
    }
}

void TDBGrid::InsertAt(int row) {
    Run([&] {
        // The grid goes to whatever row the dataset made current after the insert, not necessarily
        // the given index.
        FModel->InsertRow(row);
        // A new row is typed from its first column.
        setCurrentIndex(FModel->index(FModel->DataSet()->CurrentRow(), 0));
    });
}

void TDBGrid::AddRow() {
    if (!FModel || FModel->ReadOnly || !FModel->DataSet() || !FModel->DataSet()->Active()) return;
    // The cell editor is committed first, so the text being typed is part of what LeaveRow posts.
    CommitEditor();
    if (!LeaveRow()) return;
    InsertAt(FModel->rowCount());
}

void TDBGrid::DeleteCurrentRow() {
    if (!FModel || FModel->ReadOnly || !currentIndex().isValid()) return;
    CommitEditor();
    // The row is read after the editor closes; an open editor would keep its text out of the row
    // being deleted.
    const int row = currentIndex().row();
    Run([&] { FModel->DeleteRowConfirmed(row); });
}

void TDBGrid::CommitEditor() {
    if (state() != QAbstractItemView::EditingState) return;
    if (QWidget* editor = indexWidget(currentIndex())) {
        commitData(editor);
        // NoHint closes the editor without moving to another cell.
        closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
}

void TDBGrid::LeaveGrid(bool forward) {
    CommitEditor();
    // Calling QAbstractScrollArea's version skips QAbstractItemView's one, which would move
    // between cells; the focus goes to the next widget instead.
    QAbstractScrollArea::focusNextPrevChild(forward);
}

void TDBGrid::CancelOnEscape(QKeyEvent* event) {
    // Nothing to cancel: the window sees the key (a dialog closes).
    const TFIBDataSet* ds = FModel->DataSet();
    if (FModel->ReadOnly || !ds || !ds->Active() || ds->State() == TDataSetState::dsBrowse) {
        // An ignored key goes on to the parent widget.
        event->ignore();
        return;
    }
    Run([&] { FModel->CancelRow(); });
}

bool TDBGrid::TabAtEdge(const QKeyEvent* event, const QModelIndex& current, int rows) const {
    // Past the last cell (or before the first) the focus leaves the grid.
    const bool forward = event->key() == Qt::Key_Tab && !(event->modifiers() & Qt::ShiftModifier);
    // Example with 3 rows and 2 columns: Tab on cell (2,1) or Shift+Tab on cell (0,0) leaves the
    // grid. An empty grid or no current cell always leaves.
    return !current.isValid() || rows == 0 ||
           (forward ? current.row() == rows - 1 && current.column() == FModel->columnCount() - 1
                    : current.row() == 0 && current.column() == 0);
}

// Typing into an empty grid starts its first row.
bool TDBGrid::StartsFirstRow(const QKeyEvent* event, int rows) const {
    // Only a printable first character without Ctrl or Alt starts a row; Shift is allowed, so
    // capitals count.
    return !FModel->ReadOnly && rows == 0 && !event->text().isEmpty() && event->text().at(0).isPrint() &&
           !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) && FModel->DataSet() &&
           FModel->DataSet()->Active();
}

void TDBGrid::keyPressEvent(QKeyEvent* event) {
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    const int key = event->key();
    if (ctrl && (key == Qt::Key_Tab || key == Qt::Key_Backtab)) {
        LeaveGrid(key == Qt::Key_Tab && !(event->modifiers() & Qt::ShiftModifier));
        return;
    }
    if (!FModel) {
        QTableView::keyPressEvent(event);
        return;
    }
    const int rows = FModel->rowCount();
    const bool editable = !FModel->ReadOnly;
    const QModelIndex current = currentIndex();
    // While a cell is being edited, only Down in the last row is taken here: the editor is
    // committed and Down then appends below. Every other key goes to the editor unchanged.
    if (state() == QAbstractItemView::EditingState) {
        // Down in the last row's cell keeps what was typed and goes on to a new row.
        if (key == Qt::Key_Down && editable && current.isValid() && current.row() == rows - 1)
            CommitEditor();
        else {
            QTableView::keyPressEvent(event);
            return;
        }
    }
    // With no current cell the row is 0, so Insert in an empty grid inserts at 0.
    const int row = current.isValid() ? current.row() : 0;
    switch (key) {
        case Qt::Key_Escape:
            CancelOnEscape(event);
            return;
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            if (TabAtEdge(event, current, rows)) {
                event->ignore();
                return;
            }
            break;
        case Qt::Key_Insert:
            if (!editable) break;
            // The new row goes at the current row's index, which puts it before that row.
            InsertAt(row);
            return;
        case Qt::Key_Delete:
            if (ctrl && editable) {
                DeleteCurrentRow();
                return;
            }
            break;
        case Qt::Key_Down:
            if (current.isValid() && row == rows - 1 && editable) {
                InsertAt(rows);
                return;
            }
            break;
        default:
            // After the insert the key still reaches QTableView below.
            if (StartsFirstRow(event, rows)) InsertAt(0);
            break;
    }
    QTableView::keyPressEvent(event);
}

void TDBGrid::contextMenuEvent(QContextMenuEvent* event) {
    if (!FModel || FModel->ReadOnly) {
        QTableView::contextMenuEvent(event);
        return;
    }
    // A click on a row makes it the current one first.
    const QModelIndex at = indexAt(viewport()->mapFromGlobal(event->globalPos()));
    // Moving to the clicked row goes through currentChanged, so a pending row is posted before the
    // menu opens.
    if (at.isValid() && at.row() != currentIndex().row()) setCurrentIndex(at);
    QMenu menu(this);
    menu.setObjectName("GridMenu");
    QAction* add = menu.addAction(tr("&Add row\tInsert"));
    QAction* remove = menu.addAction(tr("&Delete row\tCtrl+Delete"));
    remove->setEnabled(currentIndex().isValid());
    // exec returns null when the menu is dismissed, which matches neither action.
    const QAction* chosen = menu.exec(event->globalPos());
    if (chosen == add)
        AddRow();
    else if (chosen == remove)
        DeleteCurrentRow();
}

bool TDBGrid::viewportEvent(QEvent* event) {
    // A cell shows its whole text as a tooltip only when the column cuts it.
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        const QModelIndex index = indexAt(help->pos());
        const QString text = index.isValid() ? index.data().toString() : QString();
        const QRect cell = visualRect(index);
        // The margin allows the focus frame's margin plus one pixel on each side. Example: a frame
        // margin of 1 gives 4, so 100 pixels of text in a 102-pixel cell gets a tooltip (104 >
        // 102).
        const int margin = 2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1);
        if (!text.isEmpty() && fontMetrics().horizontalAdvance(text) + margin > cell.width())
            QToolTip::showText(help->globalPos(), text, viewport(), cell);
        else
            QToolTip::hideText();
        // The event is consumed in both branches, so QTableView's own tooltip handling never runs
        // for the viewport.
        return true;
    }
    return QTableView::viewportEvent(event);
}
