#include "ui/ScreenText.h"

#include "fib/CodePage1251.h"

namespace quillon {

QString FromWin1251(const std::string& text) { return QString::fromStdString(fib::Win1251ToUtf8(text)); }

std::string ToWin1251(const QString& text) { return fib::Utf8ToWin1251(text.toStdString()); }

}  // namespace quillon
