#pragma once
// Texts between the databases (WIN1251 bytes) and the screen (QString): the one conversion
// the windows use. A character that WIN1251 lacks becomes '?'.
#include <QString>

#include <string>

namespace quillon {

QString FromWin1251(const std::string& text);
std::string ToWin1251(const QString& text);

}  // namespace quillon
