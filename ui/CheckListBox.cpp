/*
 * A single-selection list whose check boxes only this class toggles. The items are not
 * user-checkable. A left click inside the drawn check indicator, a bare space bar, or ClickBox
 * calls Toggle, which raises ClickCheck. A selection change raises Click only when the FByCode
 * flag is down, so Clear and SetItemIndex stay silent.
 */
#include "ui/CheckListBox.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyleOptionViewItem>

#include "ui/CheckStates.h"

TCheckListBox::TCheckListBox(QWidget* parent) : QListWidget(parent) {
    setSelectionMode(QAbstractItemView::SingleSelection);
    // Every change of the current row passes through here. The flag separates changes the operator
    // makes from the ones Clear and SetItemIndex make.
    connect(this, &QListWidget::currentRowChanged, this, [this](int) {
        if (!FByCode) emit Click();
    });
}

void TCheckListBox::Clear() {
    // Clearing moves the current row to -1, which would otherwise raise Click.
    FByCode = true;
    clear();
    FByCode = false;
}

void TCheckListBox::AddItem(const QString& text, Qt::CheckState state) {
    auto* item = new QListWidgetItem(text, this);
    // Not user-checkable: the boxes follow this list's rules, not the view's.
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    item->setCheckState(state);
}

Qt::CheckState TCheckListBox::State(int index) const {
    const QListWidgetItem* it = item(index);
    // An index out of range reads as Unchecked.
    return it ? it->checkState() : Qt::Unchecked;
}

void TCheckListBox::SetState(int index, Qt::CheckState state) {
    if (QListWidgetItem* it = item(index)) it->setCheckState(state);
}

void TCheckListBox::SetItemIndex(int index) {
    FByCode = true;
    setCurrentRow(index);
    FByCode = false;
}

void TCheckListBox::Toggle(int index) {
    SetState(index, quillon::ToggledState(State(index)));
    emit ClickCheck();
}

// An out-of-range index does nothing. setCurrentRow runs with the flag down, so Click comes before
// ClickCheck, as with a mouse click.
void TCheckListBox::ClickBox(int index) {
    if (index < 0 || index >= count()) return;
    if (index != currentRow()) setCurrentRow(index);
    Toggle(index);
}

QRect TCheckListBox::BoxRect(int index) const {
    const QListWidgetItem* it = item(index);
    if (!it) return {};
    QStyleOptionViewItem option;
    // Fills the option as the view paints the item, so the rectangle matches the indicator
    // actually drawn.
    initViewItemOption(&option);
    option.rect = visualItemRect(it);
    option.features |= QStyleOptionViewItem::HasCheckIndicator;
    option.checkState = it->checkState();
    option.text = it->text();
    return style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, this);
}

void TCheckListBox::mousePressEvent(QMouseEvent* event) {
    // The base handler runs first and moves the selection (Click). Only then does a hit on the box
    // toggle it.
    QListWidget::mousePressEvent(event);
    if (event->button() != Qt::LeftButton) return;
    const QModelIndex at = indexAt(event->position().toPoint());
    if (at.isValid() && BoxRect(at.row()).contains(event->position().toPoint())) Toggle(at.row());
}

void TCheckListBox::keyPressEvent(QKeyEvent* event) {
    // Only a space bar with no modifier toggles. Any other key, or space with no current row, goes
    // to the list's own handling.
    if (event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier && currentRow() >= 0) {
        Toggle(currentRow());
        return;
    }
    QListWidget::keyPressEvent(event);
}
