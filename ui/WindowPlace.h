#pragma once
// Windows remember where the operator left them: size, place and the column widths of
// their grids, per window, in the user's settings (section "Windows").
#include <QString>

class QWidget;

namespace quillon {

inline const QString kWindowsSection = QStringLiteral("Windows");

// Restores the window's saved size and place now and its grids' column widths when it is
// first shown, and saves them whenever it is hidden (closed). name: the window's key.
void KeepWindowPlace(QWidget* window, const QString& name);

}  // namespace quillon
