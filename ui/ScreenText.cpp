/*
 * Converts text both ways through the WIN1251 byte routines; the exact variant first searches for
 * a character that does not survive a round trip and throws with its code and position.
 */
#include "ui/ScreenText.h"

#include <QList>

#include "fib/CodePage1251.h"

namespace quillon {

QString FromWin1251(const std::string& text) { return QString::fromStdString(Win1251ToUtf8(text)); }

std::string ToWin1251(const QString& text) { return Utf8ToWin1251(text.toStdString()); }

std::optional<TForeignChar> FirstNonWin1251(const QString& text) {
    int position = 0;
    // Positions count code points, so a character outside the BMP counts once; ASCII is skipped
    // because WIN1251 holds all of it.
    for (const char32_t code : text.toUcs4()) {
        ++position;
        if (code < 0x80) continue;
        const QString one = QString::fromUcs4(&code, 1);
        if (FromWin1251(ToWin1251(one)) != one) return TForeignChar{code, position};
    }
    return std::nullopt;
}

namespace {

std::string ForeignCharText(const TForeignChar& c) {
    // The code is shown in uppercase hex with at least four digits, so 0x3A9 gives "U+03A9".
    return "The character U+" + QString::number(static_cast<uint>(c.Code), 16).toUpper().rightJustified(4, '0').toStdString() +
           " (character " + std::to_string(c.Position) +
           " of the text) cannot be stored: the databases keep text in the WIN1251 code page (English and "
           "Cyrillic letters, digits and common signs). Nothing was saved.";
}

}  // namespace

ENotWin1251::ENotWin1251(const TForeignChar& c) : std::runtime_error(ForeignCharText(c)) {}

std::string ToWin1251Exact(const QString& text) {
    if (const auto c = FirstNonWin1251(text)) throw ENotWin1251(*c);
    return ToWin1251(text);
}

}  // namespace quillon
