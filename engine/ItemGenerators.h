#pragma once
// Generators of an item's sender that its receiver must never fall behind (a number the
// sender has given must not be given again at the receiver, after a failover say). The
// configuration names them per item in DD_REPL_GENERATORS; the export carries their values
// at the start of its file, and the import raises the receiver's generators to at least
// those values, never lowering one. Raising takes gen_id with the difference, which needs
// no exclusive access and is idempotent: importing a file again raises nothing further.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/LogTransport.h"
#include "fib/FIBDatabase.h"
#include "fib/FIBTransaction.h"

class TReplicator;

namespace itemgenerators {

inline const char* const kTable = "DD_REPL_GENERATORS";
inline const char* const kKeyGenerator = "GEN_DD_REPL_GENERATORS_KOD";

// --- The configuration -------------------------------------------------------------------

// Whether the configuration database has the table.
bool HasTable(TFIBDatabase& config, TFIBTransaction& tr);
// Makes the table and its key generator when the configuration database (one made by an
// earlier version) lacks them, in a transaction of its own, so that the caller's changes
// stay uncommitted. Another program making them at the same moment is no error.
void EnsureTable(TFIBDatabase& config);

// The generators item names, by name; none without the table.
std::vector<std::string> ForItem(TFIBDatabase& config, TFIBTransaction& tr, std::int32_t item);

struct TItemGenerator {
    std::int32_t Item = 0;
    std::string Name;
};
// The generators named by the items that database sends, by item and name.
std::vector<TItemGenerator> SentBy(TFIBDatabase& config, TFIBTransaction& tr, std::int32_t sender);
// The generators named by the items that database receives, by item and name.
std::vector<TItemGenerator> ReceivedBy(TFIBDatabase& config, TFIBTransaction& tr, std::int32_t receiver);

// --- A work database ---------------------------------------------------------------------

// Whether the replication makes and uses the generator itself (DD_SEMAPHORE, DD_LOG_ID_GEN,
// DD_ID_VALUE, DD_REPL_GEN_...): such a one never travels.
bool IsReplicationGenerator(const std::string& name);
// The users' generators of a work database: neither the system's nor the replication's own.
std::vector<std::string> UserGenerators(TFIBDatabase& work, TFIBTransaction& tr);
// A generator's current value, whole.
std::int64_t Value(TFIBDatabase& work, TFIBTransaction& tr, const std::string& name);
// Raises a generator to at least value and gives its value before; one at value or beyond
// stays as it is.
std::int64_t RaiseTo(TFIBDatabase& work, TFIBTransaction& tr, const std::string& name, std::int64_t value);

// --- Export and import -------------------------------------------------------------------

// The values of item's generators at the sender (r's work database), read in tr, by name.
// Refused, naming them, when the sender lacks any.
std::vector<TGeneratorValue> ReadValues(TReplicator& r, TFIBTransaction& tr, std::int32_t item);
// Refused, naming them, when the receiver (r's work database) lacks any of a file's
// generators; called before the import changes anything.
void RequirePresent(TReplicator& r, const std::vector<TGeneratorValue>& values);
// Raises the receiver's generators to the file's values in r's transaction, reporting each
// one raised.
void Raise(TReplicator& r, const std::vector<TGeneratorValue>& values);
// At a receiver (own: its database id): a sentence for each generator that an item it
// receives names and it lacks, whose files it refuses.
std::vector<std::string> MissingAtReceiver(TReplicator& r, std::int32_t own);

}  // namespace itemgenerators
