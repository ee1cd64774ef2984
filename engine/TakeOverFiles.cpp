/*
 * Hands out the negative operation ids of an item's take-over files and records each file in the
 * export history. FirstId finds the item's sender, takes the smallest BEG_LOG_ID over the history
 * rows of all that sender's items, caps it at zero and steps count ids below it. Record stores
 * that first id with the file's end position, so the next FirstId starts below it.
 */
#include "engine/TakeOverFiles.h"

#include <algorithm>
#include <climits>

#include "engine/SqlNumber.h"
#include "engine/SqlText.h"
#include "fib/FIBError.h"
#include "fib/FIBQuery.h"
#include "fib/FIBTransaction.h"

namespace takeover {

std::int32_t FirstId(TFIBDatabase* config, TFIBTransaction* tr, std::int32_t itemId, long long count) {
    const long long publisher =
        sqlnumber::SelectForId(config, tr, "select PUBLISHER_ID from DD_REPL_ITEMS where ID = :Id", itemId);
    // Capping at zero keeps the result at or below zero. A smallest BEG_LOG_ID of 500 gives below
    // 0, so count 100 gives first -100; a later file then finds -100 and, with count 100, gets
    // -200.
    const long long below = std::min(
        0LL, sqlnumber::SelectForId(config, tr,
                                    "select min(h.BEG_LOG_ID) from DD_REPL_HISTORY h, DD_REPL_ITEMS i where (i.ID = "
                                    "h.REPL_ITEM_ID) and (i.PUBLISHER_ID = :Id)",
                                    static_cast<std::int32_t>(publisher)));
    const long long first = below - count;
    // The subtraction is done in long long, so it cannot wrap. A result under INT32_MIN means no
    // int32 ids are left below the sender's earlier files.
    if (first < INT32_MIN)
        throw EFIBError("The sender's take-over files have used up their operation ids; prepare the sender again");
    return static_cast<std::int32_t>(first);
}

void Record(TFIBDatabase* config, TFIBTransaction* tr, std::int32_t itemId, std::int32_t firstId,
            std::int32_t position) {
    TFIBQuery history(config, tr);
    history.SetSQL("insert into dd_repl_history (Id, Beg_Log_Id, End_Log_Id, Repl_Date, Repl_Item_Id) values "
                   "(Gen_Id(Gen_dd_Repl_History_Kod, 1), :First, :Last, :Moment, :Id)");
    history.ParamByName("First").SetAsInteger(firstId);
    history.ParamByName("Last").SetAsInteger(position);
    history.ParamByName("Moment").SetAsString(sqltext::HistoryTimestampText());
    history.ParamByName("Id").SetAsInteger(itemId);
    history.ExecQuery();
    history.Close();
    // CommitRetaining commits the history row and keeps the transaction open for the caller's next
    // statements.
    tr->CommitRetaining();
}

}  // namespace takeover
