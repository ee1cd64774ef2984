#include "ui/Application.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMessageBox>
#include <QShortcut>

#include "fib/CodePage1251.h"
#include "fib/FIBSignals.h"
#include "ui/Main.h"
#include "ui/Help.h"
#include "ui/ScreenText.h"

namespace quillon {

namespace {

struct TButtonMap {
    TMsgDlgBtn Button;
    QMessageBox::StandardButton Qt;
    TModalResult Result;
};

const TButtonMap kButtons[] = {
    {mbYes, QMessageBox::Yes, mrYes},          {mbNo, QMessageBox::No, mrNo},
    {mbOK, QMessageBox::Ok, mrOk},             {mbCancel, QMessageBox::Cancel, mrCancel},
    {mbAbort, QMessageBox::Abort, mrAbort},    {mbRetry, QMessageBox::Retry, mrRetry},
    {mbIgnore, QMessageBox::Ignore, mrIgnore},
    {mbNoToAll, QMessageBox::NoToAll, mrNoToAll}, {mbYesToAll, QMessageBox::YesToAll, mrYesToAll},
    {mbHelp, QMessageBox::Help, mrNone},
};

QString& HelpFileName() {
    static QString name;
    return name;
}

}  // namespace

int ShowMessageBox(const TMessageRequest& request) {
    static const struct {
        QMessageBox::Icon Icon;
        const char* Caption;
    } kTypes[] = {{QMessageBox::Warning, "Warning"},
                  {QMessageBox::Critical, "Error"},
                  {QMessageBox::Information, "Information"},
                  {QMessageBox::Question, "Confirm"},
                  {QMessageBox::NoIcon, nullptr}};
    const auto& type = kTypes[request.Type];
    // Lines ended LF CR (the usage text) show as single line breaks, not double ones.
    const QString text = quillon::FromWin1251(request.Text).replace("\n\r", "\n");
    QMessageBox box(type.Icon, type.Caption ? QString(type.Caption) : QApplication::applicationName(), text);
    for (const auto& b : kButtons)
        if (request.Buttons & Buttons(b.Button)) box.addButton(b.Qt);
    if (box.buttons().isEmpty()) box.addButton(QMessageBox::Ok);
    // Ctrl+C copies the box's caption and text on every platform, so that a message can be
    // pasted into a report.
    QShortcut copy(QKeySequence::Copy, &box);
    QObject::connect(&copy, &QShortcut::activated, &box,
                     [&box] { QGuiApplication::clipboard()->setText(box.windowTitle() + "\n\n" + box.text() + "\n"); });
    // A box shown while an operation runs (under the hourglass) gets the usual pointer.
    const bool busy = QApplication::overrideCursor() != nullptr;
    if (busy) QApplication::setOverrideCursor(Qt::ArrowCursor);
    const int pressed = box.exec();
    if (busy) QApplication::restoreOverrideCursor();
    for (const auto& b : kButtons)
        if (pressed == b.Qt) return b.Result;
    return mrCancel;  // closed by the window's close box or Escape
}

void ShowException(const std::exception& error) { msgdlg::MessageDlg(error.what(), mtError, Buttons(mbOK)); }

void SetHelpFile(const QString& fileName) { HelpFileName() = fileName; }
QString HelpFile() { return HelpFileName(); }

void ShowHelpContext(int context) { OpenHelp(HelpFile(), context); }

void AddHelpKey(QWidget* window, int context) {
    auto* help = new QShortcut(QKeySequence::HelpContents, window);
    QObject::connect(help, &QShortcut::activated, window, [context] { ShowHelpContext(context); });
}

void EndOnTerminationSignals() {
    fib::OnTerminationSignal([] {
        // On the client library's thread: the request goes to the event loop.
        QMetaObject::invokeMethod(
            qApp, [] {
                if (MainForm) MainForm->Terminate();
            },
            Qt::QueuedConnection);
    });
}

bool TApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        ShowException(error);
    }
    return false;
}

}  // namespace quillon
