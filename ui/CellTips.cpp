/*
 * Lets a view show the full text of a cell whose display text is wider than the cell. An event
 * filter on the view's viewport answers tooltip events and shows a tip only in that case.
 */
#include "ui/CellTips.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QToolTip>

namespace quillon {

namespace {

class TCellTips : public QObject {
public:
    explicit TCellTips(QAbstractItemView* view) : QObject(view), FView(view) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::ToolTip) return false;
        const auto* help = static_cast<QHelpEvent*>(event);
        const QModelIndex index = FView->indexAt(help->pos());
        const QString text = index.data(Qt::DisplayRole).toString();
        const QRect cell = FView->visualRect(index);
        // The cell's margins as the style draws them: a few pixels each side.
        const int needed = FView->fontMetrics().horizontalAdvance(text) + 8;
        // Returning true consumes the event, so no other tip appears. hideText removes a tip left
        // over from a cut cell once the pointer rests on a cell whose text fits.
        if (!index.isValid() || text.isEmpty() || needed <= cell.width()) {
            QToolTip::hideText();
            return true;
        }
        // Passing the cell's rect makes the tip vanish when the pointer leaves that cell.
        QToolTip::showText(help->globalPos(), text, FView->viewport(), cell);
        return true;
    }

private:
    QAbstractItemView* FView;
};

}  // namespace

// The filter's QObject parent is the view, so it is freed with the view.
void ShowCutCellTips(QAbstractItemView* view) { view->viewport()->installEventFilter(new TCellTips(view)); }

}  // namespace quillon
