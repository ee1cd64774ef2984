/*
 * Reuses a query slot's prepared statement: Set always closes the slot but resets text and
 * parameter scan only when either changed; Run adds execution.
 */
#include "engine/SlotSql.h"

namespace slotsql {

void Set(TFIBQuery& slot, const std::string& text, bool paramCheck) {
    slot.Close();
    if (slot.SQL() == text && slot.ParamCheck() == paramCheck) return;
    slot.SetParamCheck(paramCheck);
    slot.SetSQL(text);
}

void Run(TFIBQuery& slot, const std::string& text, bool paramCheck) {
    Set(slot, text, paramCheck);
    slot.ExecQuery();
}

}  // namespace slotsql
