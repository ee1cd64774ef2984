/*
 * Finds the shipped help guide and opens it at a context's "#context-N" section. When the opener
 * is the desktop's, a short redirect page is written into a temporary folder because the opener
 * drops a file address's fragment. A test can install its own opener instead. When no opener shows
 * the address, the program's own help window shows the section.
 */
#include "ui/Help.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "dbaccess/MessageDlg.h"
#include "fib/CodePage1251.h"
#include "schema/ShippedFile.h"
#include "ui/HelpViewer.h"
#include "ui/ScreenText.h"
#include "ui/Settings.h"

namespace quillon {

namespace {

// A function-local static, so SetUrlOpener and OpenHelp share one opener. Left empty, OpenHelp
// falls back to the desktop.
TUrlOpener& UrlOpener() {
    static TUrlOpener opener;
    return opener;
}

void Tell(const QString& text) { MessageDlg(quillon::ToWin1251(text), mtInformation, Buttons(mbOK)); }

}  // namespace

QString HelpGuidePath(const QString& helpFile) {
    if (QFileInfo(helpFile).isAbsolute()) return helpFile;
    return FromDbName(ShippedFile(ToDbName(ProgramFolder()), ToDbName(helpFile), ToDbName(helpFile)));
}

QUrl HelpUrl(const QString& guidePath, int context) {
    QUrl url = QUrl::fromLocalFile(guidePath);
    // For example, context 2 gives the fragment "context-2".
    url.setFragment(QStringLiteral("context-%1").arg(context));
    return url;
}

TUrlOpener SetUrlOpener(TUrlOpener opener) {
    TUrlOpener previous = std::move(UrlOpener());
    UrlOpener() = std::move(opener);
    return previous;
}

QString HelpSectionPage(const QString& guidePath, int context) {
    // The folder is created once, on the first call, and reused for the rest of the run.
    static QTemporaryDir folder(QDir::temp().filePath(QStringLiteral("quillon-help-XXXXXX")));
    if (!folder.isValid()) return {};
    const QString page = folder.filePath(QStringLiteral("context-%1.html").arg(context));
    // The address is HTML-escaped because it is placed inside attribute values.
    const QByteArray target = QString::fromLatin1(HelpUrl(guidePath, context).toEncoded()).toHtmlEscaped().toUtf8();
    QFile file(page);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return {};
    file.write("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">\n<meta http-equiv=\"refresh\" content=\"0; url=" +
               target + "\">\n<title>Quillon help</title></head>\n<body><a href=\"" + target +
               "\">Quillon help</a></body></html>\n");
    // Errors from the write are checked here, so a page that failed to write yields an empty
    // result and the plain address is used.
    return file.error() == QFile::NoError ? page : QString();
}

void OpenHelp(const QString& helpFile, int context) {
    const QString path = HelpGuidePath(helpFile);
    // An empty helpFile is reported as missing even if its resolved path happens to be a file.
    if (helpFile.isEmpty() || !QFileInfo(path).isFile()) {
        Tell(QStringLiteral("The help guide is not installed (%1).").arg(QDir::toNativeSeparators(path)));
        return;
    }
    const QString page = HelpSectionPage(path, context);
    const QUrl url = page.isEmpty() ? HelpUrl(path, context) : QUrl::fromLocalFile(page);
    if (UrlOpener() ? UrlOpener()(url) : QDesktopServices::openUrl(url)) return;
    // No browser: the program shows the guide itself.
    THelpViewer_fm* viewer = HelpViewer_fm ? HelpViewer_fm : new THelpViewer_fm();
    viewer->ShowSection(path, context);
    viewer->show();
    viewer->raise();
    viewer->activateWindow();
}

}  // namespace quillon
