#pragma once
// Small helpers for the SQL texts the engine builds.
#include <string>

#include "fib/SqlText.h"

namespace sqltext {

// True for a name that can stand unquoted in a statement: a letter, then letters,
// digits, '_' or '$' (the server's rule for regular identifiers).
bool IsPlainIdentifier(const std::string& name);

// True for a plain decimal number: optional sign, digits with an optional fraction,
// optional exponent. Such a text can stand unquoted as a numeric literal.
bool IsNumberText(const std::string& text);

// The local date and time as a timestamp text every server accepts, with ten-thousandths
// of a second, for the export history.
std::string HistoryTimestampText();

}  // namespace sqltext
