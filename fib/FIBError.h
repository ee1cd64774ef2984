#pragma once
// Errors of the database access layer.
#include <stdexcept>
#include <string>
#include <vector>

// An error of the access layer itself ("Dataset open.", "Empty query.", an unknown
// parameter or column name, a statement used without a database or transaction).
class EFIBError : public std::runtime_error {
public:
    explicit EFIBError(const std::string& message) : std::runtime_error(message) {}
};

// An error reported by the database server: carries the SQL code (negative), the server's
// first error code and every error code of its status vector, the client-library call that
// failed and, for a statement, the text that was sent, besides the server's message text.
class EFIBInterBaseError : public EFIBError {
public:
    EFIBInterBaseError(int sqlCode, long ibErrorCode, const std::string& message, std::string call = {},
                       std::string statement = {}, std::vector<long> codes = {})
        : EFIBError(message), SQLCode(sqlCode), IBErrorCode(ibErrorCode), Call(std::move(call)),
          Statement(std::move(statement)), Codes(std::move(codes)) {}

    int SQLCode;
    long IBErrorCode;
    std::string Call;       // "isc_dsql_execute", "isc_attach_database", ...
    std::string Statement;  // the SQL text of a failed statement call, else empty
    std::vector<long> Codes;  // the status vector's error codes, first one first

    bool HasCode(long code) const {
        for (long c : Codes)
            if (c == code) return true;
        return code == IBErrorCode;
    }
};

namespace fib {

// What kind of failure a server error is, decided by its error codes alone.
enum class TErrorCategory {
    Other,
    DatabaseInUse,      // the embedded engine: another process has the file open
    Login,              // user name or password refused
    Unavailable,        // file missing or unreadable, server not reached
    LockConflict,       // another transaction holds the row or object
    UniqueViolation,    // a primary or unique key would be duplicated
    ForeignKey,         // a reference would break
    CheckConstraint,    // a check constraint refuses the value
    NoPermission,
    Exception,          // a user exception raised by a trigger or procedure
};

TErrorCategory ErrorCategory(const EFIBInterBaseError& error);

}  // namespace fib
