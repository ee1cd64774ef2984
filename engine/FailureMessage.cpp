/*
 * Builds the row prefix of apply failure messages and strips it again; Cause finds the same two
 * markers that RowPrefix writes.
 */
#include "engine/FailureMessage.h"

#include "fib/SqlText.h"

namespace {
const char* const kIdentityStart = " (DD_REPL_DB=";
const char* const kIdentityEnd = "): ";
}  // namespace

namespace failure {

std::string RowPrefix(const std::string& table, std::int32_t db, std::int32_t key) {
    return table + kIdentityStart + std::to_string(db) + ", DD_REPL_KEY=" + std::to_string(key) + kIdentityEnd;
}

std::string Cause(const std::string& message) {
    const auto start = message.find(kIdentityStart);
    if (start == std::string::npos) return message;
    const auto end = message.find(kIdentityEnd, start);
    // The 3 is the length of "): ", so "T (DD_REPL_DB=1, DD_REPL_KEY=7): bad" gives "bad".
    return end == std::string::npos ? message : message.substr(end + 3);
}

std::string OneLine(const std::string& text) {
    std::string line = fib::Trim(text);
    for (auto& c : line)
        if (c == '\n' || c == '\r') c = ' ';
    return line;
}

}  // namespace failure
