/*
 * Finds an item's latest row in DD_REPL_HISTORY and turns its date into text; Position reduces
 * that row to its END_LOG_ID.
 */
#include "engine/ExportHistory.h"

#include <cstdio>

#include "fib/FIBQuery.h"

namespace exporthistory {

std::optional<TExportRow> Latest(TFIBDatabase& config, TFIBTransaction& tr, std::int32_t itemId) {
    TFIBQuery q(&config, &tr);
    // The date comes as separate parts so the text below is built from plain numbers. The seconds
    // part can carry a fraction, so it is read as a double and cut to whole seconds. Ordering by
    // ID after REPL_DATE makes the higher id win when two rows share a date.
    q.SetSQL("select first 1 ID, BEG_LOG_ID, END_LOG_ID, extract(year from REPL_DATE), extract(month from "
             "REPL_DATE), extract(day from REPL_DATE), extract(hour from REPL_DATE), extract(minute from "
             "REPL_DATE), extract(second from REPL_DATE) from DD_REPL_HISTORY where REPL_ITEM_ID = :Item "
             "order by REPL_DATE desc, ID desc");
    q.ParamByName("Item").SetAsInteger(itemId);
    q.ExecQuery();
    if (q.Eof()) return std::nullopt;
    TExportRow row;
    row.Id = q.Fields(0).AsInt64();
    row.First = q.Fields(1).AsInt64();
    row.Last = q.Fields(2).AsInt64();
    // Extracting from a null REPL_DATE gives null in every part, so checking the year alone is
    // enough; Date then stays empty.
    if (!q.Fields(3).IsNull()) {
        char time[32];
        std::snprintf(time, sizeof time, "%04d-%02d-%02dT%02d:%02d:%02d", q.Fields(3).AsInteger(),
                      q.Fields(4).AsInteger(), q.Fields(5).AsInteger(), q.Fields(6).AsInteger(),
                      q.Fields(7).AsInteger(), static_cast<int>(q.Fields(8).AsDouble()));
        row.Date = time;
    }
    return row;
}

std::int32_t Position(TFIBDatabase& config, TFIBTransaction& tr, std::int32_t itemId) {
    const auto latest = Latest(config, tr, itemId);
    // END_LOG_ID is narrowed to 32 bits; with no row the result is 0.
    return latest ? static_cast<std::int32_t>(latest->Last) : 0;
}

}  // namespace exporthistory
