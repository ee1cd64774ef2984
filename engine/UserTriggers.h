#pragma once
// The users' own triggers as replication sees them. A replay at a receiver and the
// numbering of existing rows change rows under the replay mark (the transaction's context
// variable DD_REPLAY); a user's trigger that tests the mark can skip work that the sender's
// own trigger has already done, such as writing a history row that travels by itself.
// Quillon never changes users' triggers: it names those that do not test the mark.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/CaptureTriggerText.h"

class TReplicator;

namespace usertriggers {

// The guard that keeps a trigger's work out of replays (valid in both SQL dialects).
inline const std::string kGuard =
    std::string("if (rdb$get_context('USER_TRANSACTION', '") + kReplayMarkName + "') is null) then";

struct TUserTrigger {
    std::string Name, Table;
    bool OnUpdate = false;         // it fires on update
    bool WritesElsewhere = false;  // its text inserts, updates, deletes, merges or executes
};

// Whether a trigger's text (from "as" on) writes data: it holds one of the words insert,
// update, delete, merge or execute, in any letter case.
bool Writes(const std::string& source);
// rdb$trigger_type fires on update (a multi-action type included).
bool FiresOnUpdate(int triggerType);

// The active triggers of the users on tables of the work database that do not test the
// replay mark (replication's own triggers are not among them), by table and name.
std::vector<TUserTrigger> Unguarded(TReplicator& r);

// The tables that the items whose receiver is database object receiver carry.
std::vector<std::string> ReceivedTables(TReplicator& r, std::int32_t receiver);

// The warning about triggers of received tables that write data and would do it again for
// every replayed change; empty when there are none (WIN1251).
std::string ReplayWarning(const std::vector<TUserTrigger>& unguarded, const std::vector<std::string>& received);
// The warning about update triggers that the numbering of the existing rows of tables fires
// once per row; empty when there are none.
std::string NumberingWarning(const std::vector<TUserTrigger>& unguarded, const std::vector<std::string>& tables);

}  // namespace usertriggers
