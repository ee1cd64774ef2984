#pragma once
// A data flow that no replication item uses any more: the flow made by "Create new flow"
// stays in the configuration after its item's subscription row is deleted, unless it is
// removed with it.
#include <string>

class TFIBDatabase;
class TFIBTransaction;
class TFIBDataSet;
class TDataSetModel;

namespace quillon {

struct TFlowUse {
    int OtherSubscriptions = 0;  // subscription rows of the flow besides the one being deleted
    int Tables = 0;              // the tables it carries (DD_TABLES rows)
};
TFlowUse FlowUse(TFIBDatabase& config, TFIBTransaction& tr, int flowId, int subscriptionId);

// Deletes the flow's fields, tables and the flow itself, on tr (not committed).
void RemoveFlow(TFIBDatabase& config, TFIBTransaction& tr, int flowId);

// What the main window's data-flow grid does on a delete: asks "Delete record?" naming the
// row; when no other item uses the flow, the same box offers to remove the flow too. True
// when the row was deleted. qrPublic (all flows) is read again after a removal.
bool DeleteSubscriptionRow(TDataSetModel& subscriptions, int row, TFIBDataSet& qrPublic);

}  // namespace quillon
