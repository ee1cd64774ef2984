/*
 * Counts a flow's use and deletes its configuration rows, and drives a delete in the main window's
 * subscription grid. DeleteSubscriptionRow moves the grid's dataset to the row. A row that is
 * unposted, or whose flow other subscriptions share, gets a plain OK/Cancel confirmation.
 * Otherwise a Yes/No/Cancel box lets Yes also run RemoveFlow on the dataset's own transaction,
 * commit it, and reopen qrPublic.
 */
#include "ui/FlowRemoval.h"

#include "dbaccess/MessageDlg.h"
#include "fib/FIBDataSet.h"
#include "fib/FIBQuery.h"
#include "fib/FIBTransaction.h"
#include "ui/DataSetModel.h"

namespace quillon {

namespace {

// Executes the query and returns its first column. No row gives 0, and :SubscriptionId is set only
// for a nonzero id.
int Count(TFIBDatabase& config, TFIBTransaction& tr, const char* sql, int flowId, int subscriptionId = 0) {
    TFIBQuery q(&config, &tr);
    q.SetSQL(sql);
    q.ParamByName("FlowId").SetAsInteger(flowId);
    if (subscriptionId) q.ParamByName("SubscriptionId").SetAsInteger(subscriptionId);
    q.ExecQuery();
    return q.Eof() ? 0 : q.Fields(0).AsInteger();
}

void Exec(TFIBDatabase& config, TFIBTransaction& tr, const char* sql, int flowId) {
    TFIBQuery q(&config, &tr);
    q.SetSQL(sql);
    q.ParamByName("FlowId").SetAsInteger(flowId);
    q.ExecQuery();
}

}  // namespace

TFlowUse FlowUse(TFIBDatabase& config, TFIBTransaction& tr, int flowId, int subscriptionId) {
    TFlowUse use;
    use.OtherSubscriptions = Count(
        config, tr, "select count(*) from DD_SUBSCRIPTIONS where PUBLICATION_ID = :FlowId and ID <> :SubscriptionId",
        flowId, subscriptionId);
    use.Tables = Count(config, tr, "select count(*) from DD_TABLES where PUBLICATION_ID = :FlowId", flowId);
    return use;
}

// DD_FIELDS rows go first because their delete finds them through the DD_TABLES rows still
// present. The flow row itself goes last.
void RemoveFlow(TFIBDatabase& config, TFIBTransaction& tr, int flowId) {
    Exec(config, tr, "delete from DD_FIELDS where TABLE_ID in (select ID from DD_TABLES where PUBLICATION_ID = :FlowId)",
         flowId);
    Exec(config, tr, "delete from DD_TABLES where PUBLICATION_ID = :FlowId", flowId);
    Exec(config, tr, "delete from DD_PUBLICATIONS where ID = :FlowId", flowId);
}

bool DeleteSubscriptionRow(TDataSetModel& subscriptions, int row, TFIBDataSet& qrPublic) {
    TFIBDataSet& ds = *subscriptions.DataSet();
    const std::string question = "Delete record?\n" + subscriptions.RowDescription(row);
    // The row becomes current so the fields below read it.
    if (row != ds.CurrentRow()) ds.MoveTo(row);
    const TField& flow = ds.FieldByName("PUBLICATION_ID");
    const TField& id = ds.FieldByName("ID");
    // A row not yet posted has no subscription to count against.
    if (flow.IsNull() || ds.State() != TDataSetState::dsBrowse) {
        if (MessageDlg(question, mtConfirmation, mbOKCancel) != mrOk) return false;
        subscriptions.DeleteRow(row);
        return true;
    }
    const int flowId = flow.AsInteger();
    TFIBDatabase& config = *ds.Database();
    TFIBTransaction& tr = *ds.Transaction();
    const TFlowUse use = FlowUse(config, tr, flowId, id.IsNull() ? 0 : id.AsInteger());
    if (use.OtherSubscriptions > 0) {
        if (MessageDlg(question, mtConfirmation, mbOKCancel) != mrOk) return false;
        subscriptions.DeleteRow(row);
        return true;
    }
    // For example, Tables of 1 reads "1 table" and 3 reads "3 tables".
    const int answer = MessageDlg(question + "\n\nNo other replication item uses this data flow (" +
                                      std::to_string(use.Tables) + (use.Tables == 1 ? " table" : " tables") +
                                      "). Yes deletes the record and the data flow with its tables; No deletes "
                                      "only the record and keeps the data flow in View all flows.",
                                  mtConfirmation, Buttons(mbYes) | Buttons(mbNo) | Buttons(mbCancel));
    // Cancel, or closing the box, deletes nothing and returns false.
    if (answer != mrYes && answer != mrNo) return false;
    // The subscription row is deleted for both Yes and No; only Yes goes on to remove the flow.
    subscriptions.DeleteRow(row);
    if (answer == mrYes) {
        RemoveFlow(config, tr, flowId);
        // RemoveFlow leaves its deletes uncommitted, so they are committed here.
        tr.CommitRetaining();
        // The flows' list drops the removed one (a row in edit there is left alone).
        if (qrPublic.Active() && qrPublic.State() == TDataSetState::dsBrowse) {
            qrPublic.Close();
            qrPublic.Open();
        }
    }
    return true;
}

}  // namespace quillon
