#pragma once
// Tables and generators that a database made by an earlier version lacks, added when first
// needed rather than by an upgrade step.
#include <functional>
#include <string>
#include <vector>

#include "fib/FIBDatabase.h"
#include "fib/FIBTransaction.h"

namespace metadata {

// Runs the statements that missing gives (those that make what db lacks; none when all is
// there) in a transaction of its own, each committed before the next, which may need it; so
// the caller's own changes stay uncommitted. Should they fail, missing is asked again in a
// fresh transaction: another program that made the objects at the same moment is no error.
void AddMissing(TFIBDatabase& db, const std::function<std::vector<std::string>(TFIBTransaction&)>& missing);

}  // namespace metadata
