#pragma once
// The operator's help: an HTML guide shipped beside the program, opened at a help
// context's section through the desktop's browser, or in a window of the program when no
// browser can be started.
#include <QString>
#include <QUrl>

#include <functional>

namespace quillon {

// The guide's sections ("#context-N") that F1 opens.
namespace helpcontext {
inline constexpr int kConnecting = 1;
inline constexpr int kMainWindow = 2;
inline constexpr int kConditions = 5;
inline constexpr int kCompare = 6;
inline constexpr int kSeed = 7;
inline constexpr int kConflictRules = 8;
inline constexpr int kStatus = 9;
inline constexpr int kOperationsLog = 10;
}  // namespace helpcontext

// The guide's file: a relative helpFile is looked for beside the program, then (an
// installed program) under the installation's share/quillon folder.
QString HelpGuidePath(const QString& helpFile);
// The guide's address at a context ("#context-2").
QUrl HelpUrl(const QString& guidePath, int context);

// A page that sends the browser on to the guide's section: the desktop's opener passes a
// file's address without its "#context-N" part. Written once per context into a folder
// of this program run; empty when it cannot be written.
QString HelpSectionPage(const QString& guidePath, int context);

// Opens an address with the desktop; false when nothing could show it. Tests answer it.
using TUrlOpener = std::function<bool(const QUrl&)>;
TUrlOpener SetUrlOpener(TUrlOpener opener);

// Opens the guide at the context's section; without a browser the guide shows in the
// program's help window. A missing guide is told in a message box.
void OpenHelp(const QString& helpFile, int context);

}  // namespace quillon
