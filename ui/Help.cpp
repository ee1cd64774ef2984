#include "ui/Help.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>

#include "dbaccess/MessageDlg.h"
#include "fib/CodePage1251.h"
#include "schema/ShippedFile.h"
#include "ui/ScreenText.h"
#include "ui/Settings.h"

namespace quillon {

namespace {

TUrlOpener& UrlOpener() {
    static TUrlOpener opener;
    return opener;
}

void Tell(const QString& text) { msgdlg::MessageDlg(quillon::ToWin1251(text), mtInformation, Buttons(mbOK)); }

}  // namespace

QString HelpGuidePath(const QString& helpFile) {
    if (QFileInfo(helpFile).isAbsolute()) return helpFile;
    return FromDbName(shipped::Find(ToDbName(ProgramFolder()), ToDbName(helpFile), ToDbName(helpFile)));
}

QUrl HelpUrl(const QString& guidePath, int context) {
    QUrl url = QUrl::fromLocalFile(guidePath);
    url.setFragment(QStringLiteral("context-%1").arg(context));
    return url;
}

TUrlOpener SetUrlOpener(TUrlOpener opener) {
    TUrlOpener previous = std::move(UrlOpener());
    UrlOpener() = std::move(opener);
    return previous;
}

void OpenHelp(const QString& helpFile, int context) {
    const QString path = HelpGuidePath(helpFile);
    if (helpFile.isEmpty() || !QFileInfo(path).isFile()) {
        Tell(QStringLiteral("The help guide is not installed (%1).").arg(QDir::toNativeSeparators(path)));
        return;
    }
    const QUrl url = HelpUrl(path, context);
    const bool opened = UrlOpener() ? UrlOpener()(url) : QDesktopServices::openUrl(url);
    if (!opened)
        Tell(QStringLiteral("No web browser could be started to show the help guide %1.")
                 .arg(QDir::toNativeSeparators(path)));
}

}  // namespace quillon
