#pragma once
// The check that a work database the snapshot or the comparison reads, given as a
// connection rather than a replicator, is prepared by this version.
#include <string>

class TFIBDatabase;
class TFIBTransaction;

namespace preparedside {

// Refuses (EFIBError) a work database that is not prepared, or was prepared by an earlier
// version; side names it in the message ("sender"). Gives its database object id.
long long Require(TFIBDatabase* db, TFIBTransaction* tr, const std::string& side);

}  // namespace preparedside
