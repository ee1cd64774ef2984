/*
 * Decides the Qt check state for clicks and column counts. These are pure functions with no state.
 */
#include "ui/CheckStates.h"

namespace quillon {

Qt::CheckState ToggledState(Qt::CheckState state) {
    return state == Qt::Checked ? Qt::Unchecked : Qt::Checked;
}

Qt::CheckState OpeningTableState(bool inFlow, int configured, int columns) {
    if (!inFlow) return Qt::Unchecked;
    return configured == columns ? Qt::Checked : Qt::PartiallyChecked;
}

Qt::CheckState TableStateAfterColumns(Qt::CheckState current, int configured, int listed) {
    // Tested first, so a table with no listed and no configured columns is unchecked. For example,
    // 3 configured of 5 listed gives grayed.
    if (configured == 0) return Qt::Unchecked;
    if (configured < listed) return Qt::PartiallyChecked;
    if (configured == listed) return Qt::Checked;
    return current;
}

}  // namespace quillon
