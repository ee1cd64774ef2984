#pragma once
// Turns a client-library status vector into an exception.
#include <ibase.h>

#include <string>

namespace fib {

// Raises EFIBInterBaseError when the status vector holds an error (warnings are not
// errors), naming the client-library call that failed and, for a statement, its text.
void CheckStatus(const ISC_STATUS* status, const char* call, const std::string& statement = {});
// The server's message text of a status vector, lines joined with "\n".
std::string StatusMessage(const ISC_STATUS* status);

}  // namespace fib
