/*
 * Finds the work database's active, non-system table triggers that are not named DD_ and whose
 * source lacks the replay mark name, and turns them into operator warnings. Unguarded records
 * whether each one fires on update and whether its source contains a writing keyword.
 * ReceivedTables lists the tables the configuration sends to a receiver. ReplayWarning and
 * NumberingWarning pick the triggers that matter for each case and return an empty string when
 * none qualifies.
 */
#include "engine/UserTriggers.h"

#include <algorithm>
#include <cctype>

#include "engine/Replicator.h"
#include "engine/SchemaObjects.h"
#include "fib/FIBQuery.h"
#include "fib/SqlText.h"

namespace usertriggers {

namespace {

bool IsNamePart(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$'; }

bool Contains(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

std::string NameList(const std::vector<TUserTrigger>& triggers) {
    std::string list;
    for (const auto& t : triggers) list += (list.empty() ? "" : ", ") + t.Name + " (" + t.Table + ")";
    return list;
}

}  // namespace

// Scans the lowercased source for insert, update, delete, merge or execute as whole words,
// including inside comments and strings. "new.updated_at" does not count as update, because a name
// character follows. "-- no insert here" does count.
bool Writes(const std::string& source) {
    std::string lower = source;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    for (const char* word : {"insert", "update", "delete", "merge", "execute"}) {
        const std::string w = word;
        for (auto at = lower.find(w); at != std::string::npos; at = lower.find(w, at + 1)) {
            const bool starts = at == 0 || !IsNamePart(lower[at - 1]);
            const bool ends = at + w.size() == lower.size() || !IsNamePart(lower[at + w.size()]);
            if (starts && ends) return true;
        }
    }
    return false;
}

// Worked example: type 3 gives ((3+1)>>1)&3 = 2, so it fires on update, and type 4 gives (5>>1)&3
// = 2 too. Type 1 gives (2>>1)&3 = 1 and type 2 gives (3>>1)&3 = 1, so neither fires on update.
bool FiresOnUpdate(int type) {
    // Each of up to three action slots holds 1 (insert), 2 (update) or 3 (delete);
    // database-wide and transaction triggers (8192 on) belong to no table.
    if (type <= 0 || type >= 8192) return false;
    for (int slot = 1; slot <= 3; ++slot)
        if ((((type + 1) >> (slot * 2 - 1)) & 3) == 2) return true;
    return false;
}

std::vector<TUserTrigger> Unguarded(TReplicator& r) {
    std::vector<TUserTrigger> triggers;
    TFIBQuery q(r.WorkDB(), r.Tran());
    q.SetParamCheck(false);
    q.SetSQL("select rdb$trigger_name as NAME, rdb$relation_name as TABLE_NAME, rdb$trigger_type as KIND, "
             "rdb$trigger_source as SOURCE from rdb$triggers where (rdb$relation_name is not null) and "
             "(coalesce(rdb$system_flag, 0) = 0) and (coalesce(rdb$trigger_inactive, 0) = 0) and not "
             "(rdb$trigger_name starting with \"DD_\") order by rdb$relation_name, rdb$trigger_name");
    for (q.ExecQuery(); !q.Eof(); q.Next()) {
        const std::string source = q.FieldByName("SOURCE").AsString();
        // A trigger counts as guarded if the replay mark's name appears anywhere in its source.
        if (source.find(kReplayMarkName) != std::string::npos) continue;
        // Names are trimmed of padding so they can be compared with the table lists and printed as
        // they are.
        triggers.push_back({fib::Trim(q.FieldByName("NAME").AsString()), fib::Trim(q.FieldByName("TABLE_NAME").AsString()),
                            FiresOnUpdate(q.FieldByName("KIND").AsInteger()), Writes(source)});
    }
    q.Close();
    return triggers;
}

std::vector<std::string> ReceivedTables(TReplicator& r, std::int32_t receiver) {
    std::vector<std::string> tables;
    TFIBQuery q(r.ConfigDB(), r.CfgTran());
    q.SetSQL("select distinct t.NAME from DD_REPL_ITEMS i join DD_SUBSCRIPTIONS s on s.REP_ITEM_ID = i.ID join "
             "DD_TABLES t on t.PUBLICATION_ID = s.PUBLICATION_ID where i.SUBSCRIBER_ID = :Id");
    q.ParamByName("Id").SetAsInteger(receiver);
    // Names are trimmed and uppercased, so they compare with the uppercased trigger table in
    // ReplayWarning. Distinct keeps one entry per table even when several items send it.
    for (q.ExecQuery(); !q.Eof(); q.Next()) tables.push_back(fib::UpperAscii(fib::Trim(q.Fields(0).AsString())));
    q.Close();
    return tables;
}

std::string ReplayWarning(const std::vector<TUserTrigger>& unguarded, const std::vector<std::string>& received) {
    std::vector<TUserTrigger> named;
    for (const auto& t : unguarded)
        if (t.WritesElsewhere && Contains(received, fib::UpperAscii(t.Table))) named.push_back(t);
    if (named.empty()) return {};
    return "User triggers of received tables write data and do not test the replay mark, so they do their work "
           "again for every replayed change (the sender's own trigger already did it, and its rows travel): " +
           NameList(named) + ". Guard that work with " + kGuard + " ...";
}

std::string NumberingWarning(const std::vector<TUserTrigger>& unguarded, const std::vector<std::string>& tables) {
    std::vector<TUserTrigger> named;
    for (const auto& t : unguarded)
        if (t.OnUpdate && Contains(tables, t.Table)) named.push_back(t);
    if (named.empty()) return {};
    return "The preparation gives every existing row its row identity by updating it once; these update triggers "
           "of the users do not test the replay mark and fire for each row: " +
           NameList(named) + ". Guard their work with " + kGuard + " ...";
}

}  // namespace usertriggers
