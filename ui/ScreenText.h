#pragma once
// Texts between the databases (WIN1251 bytes) and the screen (QString): the one conversion
// the windows use. A character that WIN1251 lacks becomes '?'.
#include <QString>

#include <optional>
#include <stdexcept>
#include <string>

namespace quillon {

QString FromWin1251(const std::string& text);
std::string ToWin1251(const QString& text);

// The first character of text that WIN1251 cannot hold, with its position (from 1).
struct TForeignChar {
    char32_t Code;
    int Position;
};
std::optional<TForeignChar> FirstNonWin1251(const QString& text);

// What the operator typed, refused because the databases cannot keep one of its characters.
class ENotWin1251 : public std::runtime_error {
public:
    explicit ENotWin1251(const TForeignChar& c);
};

// As ToWin1251, but text that WIN1251 cannot hold whole is refused (ENotWin1251) instead
// of being stored with a '?' in its place.
std::string ToWin1251Exact(const QString& text);

}  // namespace quillon
