/*
 * Builds the parameter lines every connection uses and ties a database to its default transaction.
 * ConnectAndStart is the full sequence: ConnectDatabase names, logs into and opens the database,
 * then BindAndStart binds the transaction both ways and starts it. The transaction can only start
 * after the database is open.
 */
#include "fib/FIBConnect.h"

#include "fib/FIBDatabase.h"
#include "fib/FIBTransaction.h"

namespace fib {

std::vector<std::string> LoginParams(const std::string& user, const std::string& password) {
    return {"user_name=" + user, "password=" + password, std::string("lc_ctype=") + kConnectionCharacterSet};
}

std::vector<std::string> DefaultTransactionParams() { return {"read_committed", "rec_version", "nowait"}; }

// The transaction parameters are replaced rather than appended to, so binding the same pair twice
// leaves the same three lines.
void BindTransaction(TFIBDatabase& db, TFIBTransaction& tr) {
    tr.SetDefaultDatabase(&db);
    tr.TRParams() = DefaultTransactionParams();
    db.SetDefaultTransaction(&tr);
}

void BindAndStart(TFIBDatabase& db, TFIBTransaction& tr) {
    BindTransaction(db, tr);
    tr.StartTransaction();
}

void ConnectDatabase(TFIBDatabase& db, const std::string& path, const std::string& user,
                     const std::string& password) {
    db.SetDatabaseName(path);
    db.DBParams() = LoginParams(user, password);
    db.Open();
}

void ConnectAndStart(TFIBDatabase& db, TFIBTransaction& tr, const std::string& path, const std::string& user,
                     const std::string& password) {
    ConnectDatabase(db, path, user, password);
    BindAndStart(db, tr);
}

}  // namespace fib
