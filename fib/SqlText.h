#pragma once
// Texts of SQL statements that every layer builds: names trimmed as the catalogue pads them,
// and string literals.
#include <string>

namespace fib {

// The text without leading and trailing blanks and control characters.
std::string Trim(const std::string& text);

// The text with the ASCII letters in upper case, as the server stores plain names.
std::string UpperAscii(std::string text);

// A string literal between double quotes (dialect 1), a double quote inside doubled.
std::string DoubleQuoted(const std::string& text);
// A string literal between single quotes, a single quote inside doubled.
std::string SingleQuoted(const std::string& text);

}  // namespace fib
