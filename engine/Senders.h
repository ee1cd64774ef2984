#pragma once
// Which database sent an operation. The log-transport file does not name its sender, so
// the import learns it from the replication item it is given, or from the configuration
// when only one database sends to this one. The temporary log and the record of loaded
// operations keep the sender beside each operation (SENDER_DB, 0 where it is not known:
// operations loaded before the column existed), so that two senders' operations with the
// same id, table, kind and row are never taken for one another.
#include <cstdint>
#include <string>

class TReplicator;

namespace senders {

// Brings the temporary log, the record of loaded operations and the conflict record of a
// work database prepared by an earlier version to the current form; does nothing (and
// commits nothing) when they have it. Each change commits on its own; a change the server
// refuses ends the operation with a message that says what to do; report: each change is
// a progress step.
void BringLogsToCurrentForm(TReplicator& r, bool report = true);

// Whether the work database has the table; reads the catalog without a commit.
bool WorkHasTable(TReplicator& r, const std::string& table);

// The id (DD_OBJECTS.ID) of this work database: DD_ID_VALUE.
std::int32_t OwnDatabaseId(TReplicator& r);

// The sender of the file loaded next: the publisher of item when item is not 0 and sends to
// this database, else the one database that sends to this one, else 0 (no item sends to
// it). Refuses (EFIBError) when several databases send to this one and the item does not
// tell which of them sent the file.
std::int32_t ResolveSender(TReplicator& r, std::int32_t item);

// The name of a database object for messages: "3 (Head office)", or the id alone.
std::string DatabaseObjectName(TReplicator& r, std::int32_t id);

}  // namespace senders
