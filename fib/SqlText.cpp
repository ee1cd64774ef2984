/*
 * Helpers for building SQL text, with no shared state. Trim cuts blank and control bytes from both
 * ends. UpperAscii changes only a to z. DoubleQuoted and SingleQuoted wrap text in one quote
 * character and double each copy of that quote inside.
 */
#include "fib/SqlText.h"

namespace fib {

std::string Trim(const std::string& text) {
    // Any byte at or below 32 counts as blank, so tabs, newlines and NUL go too. The unsigned cast
    // keeps bytes above 127, such as UTF-8, from reading as negative and being cut.
    auto isBlank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
    std::size_t first = 0;
    std::size_t last = text.size();
    while (first < last && isBlank(text[first])) ++first;
    while (last > first && isBlank(text[last - 1])) --last;
    return text.substr(first, last - first);
}

std::string UpperAscii(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

namespace {

std::string Quoted(const std::string& text, char quote) {
    std::string out;
    out.reserve(text.size() + 2);
    out += quote;
    for (char c : text) {
        // Each embedded quote is doubled, so with a single quote the text a'b becomes 'a''b'.
        if (c == quote) out += quote;
        out += c;
    }
    out += quote;
    return out;
}

}  // namespace

std::string DoubleQuoted(const std::string& text) { return Quoted(text, '"'); }
std::string SingleQuoted(const std::string& text) { return Quoted(text, '\''); }

}  // namespace fib
