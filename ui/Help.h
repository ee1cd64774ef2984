#pragma once
// The operator's help: an HTML guide shipped beside the program, opened at a help
// context through the desktop's browser.
#include <QString>
#include <QUrl>

#include <functional>

namespace quillon {

// The guide's file: a relative helpFile is looked for beside the program, then (an
// installed program) under the installation's share/quillon folder.
QString HelpGuidePath(const QString& helpFile);
// The guide's address at a context ("#context-2").
QUrl HelpUrl(const QString& guidePath, int context);

// Opens an address with the desktop; false when nothing could show it. Tests answer it.
using TUrlOpener = std::function<bool(const QUrl&)>;
TUrlOpener SetUrlOpener(TUrlOpener opener);

// Opens the guide at the context; a missing guide or browser is told in a message box.
void OpenHelp(const QString& helpFile, int context);

}  // namespace quillon
