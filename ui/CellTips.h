#pragma once
// Tips for cells too narrow for their text: resting the pointer on such a cell shows the
// whole text.
class QAbstractItemView;

namespace quillon {

void ShowCutCellTips(QAbstractItemView* view);

}  // namespace quillon
