#pragma once
// A row that a grid still holds in edit, posted before its window closes.
class TFIBDataSet;

namespace quillon {

// Posts the dataset's changed pending row (an untouched new row is dropped). False, with
// the error shown, when the server refuses it: the row stays in edit and the window open.
bool PostPendingEdit(TFIBDataSet& dataSet);

}  // namespace quillon
