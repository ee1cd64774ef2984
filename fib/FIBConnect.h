#pragma once
// How every program of the system connects: the three connection parameter lines and
// the transaction parameters, in one place for the desktop program, the command line,
// the schema tools and the tests.
#include <string>
#include <vector>

class TFIBDatabase;
class TFIBTransaction;

namespace fib {

// The character set of every connection: texts travel to and from the server in it, and
// a string literal in a statement has it.
inline constexpr const char* kConnectionCharacterSet = "Win1251";

// "user_name=...", "password=...", "lc_ctype=Win1251", in this order.
std::vector<std::string> LoginParams(const std::string& user, const std::string& password);
// "read_committed", "rec_version", "nowait".
std::vector<std::string> DefaultTransactionParams();

// Makes tr the default transaction of db (and db the default database of tr) with the
// default transaction parameters.
void BindTransaction(TFIBDatabase& db, TFIBTransaction& tr);

// BindTransaction, then start tr on the connected db.
void BindAndStart(TFIBDatabase& db, TFIBTransaction& tr);

// Names the database, replaces its parameter lines by the login lines and connects.
void ConnectDatabase(TFIBDatabase& db, const std::string& path, const std::string& user,
                     const std::string& password);

// ConnectDatabase, then BindAndStart.
void ConnectAndStart(TFIBDatabase& db, TFIBTransaction& tr, const std::string& path, const std::string& user,
                     const std::string& password);

}  // namespace fib
