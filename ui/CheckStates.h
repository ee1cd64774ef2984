#pragma once
// Check-box decisions of the flow configuration window: what a click on a box does and
// which state a table shows for its configured columns.
#include <Qt>

namespace quillon {

// A click on a box (or the space bar): an unchecked or grayed box becomes checked, a
// checked one unchecked.
Qt::CheckState ToggledState(Qt::CheckState state);

// A table as the window opens: unchecked when the flow has no row for it; otherwise
// checked when the flow configures as many columns as the table has, grayed when not.
Qt::CheckState OpeningTableState(bool inFlow, int configured, int columns);

// A table after one of its columns was toggled, from the columns the flow now configures
// and the columns listed: none unchecked, some grayed, all checked; more than listed
// keeps the current state.
Qt::CheckState TableStateAfterColumns(Qt::CheckState current, int configured, int listed);

}  // namespace quillon
