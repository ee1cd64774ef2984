/*
 * Reads client-library status vectors. StatusMessage joins the server's text lines. CheckStatus
 * turns an error vector into EFIBInterBaseError, carrying the SQL code, the first error code, the
 * text, the call, the statement and every error code. ErrorCategory sorts such an exception by
 * those codes.
 */
#include "fib/FIBStatus.h"

#include <vector>

#include "fib/FIBError.h"

namespace fib {

std::string StatusMessage(const ISC_STATUS* status) {
    std::string message;
    char buffer[1024];
    const ISC_STATUS* p = status;
    // fb_interpret writes one message line and moves p past the entries it used; a zero length
    // ends the loop.
    while (fb_interpret(buffer, sizeof buffer, &p) > 0) {
        if (!message.empty()) message += '\n';
        message += buffer;
    }
    return message;
}

namespace {

// The error codes of a status vector (isc_arg_gds entries), in order.
std::vector<long> ErrorCodes(const ISC_STATUS* status) {
    std::vector<long> codes;
    // Entries are kind-value pairs, except isc_arg_cstring, which carries a length and a pointer
    // and so takes three slots; a wrong step count would read a value as a kind.
    for (const ISC_STATUS* p = status; *p != isc_arg_end;) {
        const ISC_STATUS kind = p[0];
        if (kind == isc_arg_gds) codes.push_back(static_cast<long>(p[1]));
        if (kind == isc_arg_cstring) p += 3;  // length and pointer
        else p += 2;
        if (kind == isc_arg_warning) break;  // warnings follow the errors
    }
    return codes;
}

}  // namespace

void CheckStatus(const ISC_STATUS* status, const char* call, const std::string& statement) {
    // An error vector starts with isc_arg_gds and a non-zero code; a vector holding only warnings
    // has 0 in the second slot and passes.
    if (status[0] == 1 && status[1] != 0) {
        throw EFIBInterBaseError(static_cast<int>(isc_sqlcode(status)), status[1], StatusMessage(status), call,
                                 statement, ErrorCodes(status));
    }
}

// Checks run in this order and the first match wins: a vector holding both a lock conflict and a
// unique violation counts as LockConflict.
TErrorCategory ErrorCategory(const EFIBInterBaseError& e) {
    if (e.HasCode(isc_already_opened)) return TErrorCategory::DatabaseInUse;
    if (e.HasCode(isc_login)) return TErrorCategory::Login;
    if (e.HasCode(isc_lock_conflict) || e.HasCode(isc_deadlock) || e.HasCode(isc_update_conflict))
        return TErrorCategory::LockConflict;
    if (e.HasCode(isc_unique_key_violation) || e.HasCode(isc_no_dup)) return TErrorCategory::UniqueViolation;
    if (e.HasCode(isc_foreign_key)) return TErrorCategory::ForeignKey;
    if (e.HasCode(isc_check_constraint)) return TErrorCategory::CheckConstraint;
    if (e.HasCode(isc_no_priv)) return TErrorCategory::NoPermission;
    if (e.HasCode(isc_except) || e.HasCode(isc_except2)) return TErrorCategory::Exception;
    if (e.HasCode(isc_io_error) || e.HasCode(isc_network_error) || e.HasCode(isc_unavailable) ||
        e.HasCode(isc_bad_db_format))
        return TErrorCategory::Unavailable;
    return TErrorCategory::Other;
}

}  // namespace fib
