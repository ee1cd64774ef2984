#pragma once
// The message of an operation that the apply could not carry out: it starts with the
// table and row identity it concerns, then the cause.
#include <cstdint>
#include <string>

namespace failure {

// "TABLE (DD_REPL_DB=db, DD_REPL_KEY=key): " in front of the cause.
std::string RowPrefix(const std::string& table, std::int32_t db, std::int32_t key);
// The cause alone: the message without its row prefix (the whole message when it has none).
std::string Cause(const std::string& message);

// An error's text trimmed and on one line (its line breaks become blanks), for a sentence.
std::string OneLine(const std::string& text);

}  // namespace failure
