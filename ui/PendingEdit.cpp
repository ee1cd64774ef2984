/*
 * An inactive dataset counts as posted; an exception from CheckBrowseMode is shown rather than
 * passed on.
 */
#include "ui/PendingEdit.h"

#include <exception>

#include "fib/FIBDataSet.h"
#include "ui/Application.h"

namespace quillon {

bool PostPendingEdit(TFIBDataSet& dataSet) {
    if (!dataSet.Active()) return true;
    try {
        dataSet.CheckBrowseMode();
        return true;
    } catch (const std::exception& error) {
        ShowException(error);
        return false;
    }
}

}  // namespace quillon
