/*
 * Checks texts before the engine puts them unquoted into SQL, and formats the local time for the
 * export history.
 */
#include "engine/SqlText.h"

#include <cctype>
#include <chrono>
#include <cstdio>
#include <ctime>

namespace {

bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

namespace sqltext {

bool IsPlainIdentifier(const std::string& name) {
    // Names over 31 characters are refused too, and the first character must be a letter, so "_A"
    // and "1A" fail.
    if (name.empty() || name.size() > 31 || !IsAsciiLetter(name[0])) return false;
    for (char c : name)
        if (!IsAsciiLetter(c) && !IsDigit(c) && c != '_' && c != '$') return false;
    return true;
}

bool IsNumberText(const std::string& text) {
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
    std::size_t digits = 0;
    while (i < text.size() && IsDigit(text[i])) ++i, ++digits;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && IsDigit(text[i])) ++i, ++digits;
    }
    // At least one digit, before or after the point, is required: "+.5" and "3." pass, while "."
    // and "-" fail.
    if (digits == 0) return false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
        std::size_t exponent = 0;
        while (i < text.size() && IsDigit(text[i])) ++i, ++exponent;
        // An exponent needs digits, so "1e" fails while "1e-3" passes.
        if (exponent == 0) return false;
    }
    // Any character left over fails the whole text, such as "12a" or " 12".
    return i == text.size();
}

// Local date and time as a timestamp text every server accepts, with ten-thousandths
// of a second so that two exports in one second still order by their date.
std::string HistoryTimestampText() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    // Microseconds within the second, divided by 100, give the four fraction digits: 123456
    // microseconds print as .1234.
    const auto units =
        std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count() % 1000000 / 100;
    std::tm local{};
    localtime_r(&seconds, &local);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%04d", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                  static_cast<int>(units));
    return text;
}

}  // namespace sqltext
