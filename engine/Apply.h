#pragma once
// The pieces of the apply that the import shares.
#include <string>

#include "engine/Applier.h"
#include "engine/JobContract.h"
#include "engine/ValueForm.h"

class TReplicator;

namespace apply {

// Adds a value to the operation as the temporary log keeps it (the row identity's own
// columns are left out: the operation sets them).
void AddOperationValue(TOperation& op, std::string field, valueform::TValue newValue, bool newTyped,
                       valueform::TValue oldValue, bool oldTyped);

// Applies the operations waiting in the temporary log (where: a filter on its rows l,
// with its " where"), reporting each.
void ApplyTemporaryLog(TReplicator& r, TApplier& applier, const std::string& where);

// "N applied, N conflicts: N sender won, N receiver kept, N held; N failed".
std::string Summary(const TJobCounts& counts);

// The apply's end: clears the replay mark (when it was set) and commits, whatever
// happened, then closes the replicator's statement slots.
void EndApply(TReplicator& r, bool replayMarked);

}  // namespace apply
