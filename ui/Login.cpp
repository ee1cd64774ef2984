/*
 * A login dialog that connects the main window's two databases. btOkClick disconnects whatever is
 * open, names the work and configuration databases, and calls ConnectSide for each in turn.
 * ConnectSide waits on a TConnectAttempt while a TBusyState shows progress after a short delay.
 * FAttempt points at that attempt for the whole wait; Connecting reports it, and Cancel and Escape
 * stop it. Only when both sides connect are the data sets opened, the names saved, Tag set to 0
 * and the dialog accepted.
 */
#include "ui/Login.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QPointer>
#include <QKeyEvent>
#include <QLayout>
#include <QStringListModel>
#include <QProxyStyle>
#include <QScreen>
#include <QStyle>
#include <QTimer>

#include <array>
#include <iostream>

#include "dbaccess/MessageDlg.h"
#include "engine/Prepare.h"
#include "fib/FIBConnect.h"
#include "fib/FIBDatabase.h"
#include "fib/FIBError.h"
#include "ui/Application.h"
#include "ui/Help.h"
#include "ui/ConnectAttempt.h"
#include "ui/DialogSeams.h"
#include "ui/Main.h"
#include "ui/Operations.h"
#include "ui/ScreenText.h"
#include "ui/Settings.h"
#include "ui/StatusBar.h"
#include "ui_Login.h"

TLogInForm* LogInForm = nullptr;

namespace {

// Each message is shown with the cause and the connect target below it, through WithCause.
const char* const kWorkDbFailed =
    "Cann\"t connect to sample database. Your password or user name or database name specified incorrectly.";
const char* const kConfigDbFailed =
    "Cann\"t connect to configuration database. Your password or user name or database name (in the options "
    "form) specified incorrectly.";

// Every character of the password shows as '*'.
class TPasswordStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == QStyle::SH_LineEdit_PasswordCharacter) return '*';
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

bool IsEnter(int key) { return key == Qt::Key_Return || key == Qt::Key_Enter; }

// User names are upper case, whether typed or set.
void KeepUpperCase(QLineEdit* edit) {
    QObject::connect(edit, &QLineEdit::textChanged, edit, [edit](const QString& text) {
        const QString upper = text.toUpper();
        // setText below emits textChanged again; this check ends that second call, because the
        // text is already upper case.
        if (upper == text) return;
        // setText moves the cursor to the end, so the old position is restored and typing in the
        // middle continues there.
        const int cursor = edit->cursorPosition();
        edit->setText(upper);
        edit->setCursorPosition(cursor);
    });
}

}  // namespace

TLogInForm::TLogInForm(TMainForm& mainForm, QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::TLogInForm>()), FMainForm(mainForm),
      FPasswordStyle(std::make_unique<TPasswordStyle>()) {
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    ui->btBrowse->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    ui->btOk->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
    // setStyle does not take ownership: FPasswordStyle keeps the style alive, and the destructor
    // detaches it first.
    ui->edPass->setStyle(FPasswordStyle.get());
    KeepUpperCase(ui->edName);
    // Key presses in these three fields reach eventFilter, which turns Enter into moving on or
    // connecting.
    for (QWidget* edit : {ui->edDbName, ui->edName, ui->edPass}) edit->installEventFilter(this);
    connect(ui->btBrowse, &QToolButton::clicked, this, &TLogInForm::btBrowseClick);
    connect(ui->btOk, &QPushButton::clicked, this, &TLogInForm::btOkClick);
    connect(ui->btCancel, &QPushButton::clicked, this, &TLogInForm::btCancelClick);
    ui->pnBusy->hide();
    quillon::AddHelpKey(this, quillon::helpcontext::kConnecting);
    // The databases connected last are offered as the name is typed.
    FRecent = new QStringListModel(this);
    auto* completer = new QCompleter(FRecent, this);
    // Unfiltered: the popup lists every recent database, not only those that start with the typed
    // text.
    completer->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
    ui->edDbName->setCompleter(completer);
    // The suggestions close when an Alt letter or a click moves the focus on, so that the
    // keys typed next reach the field that has the focus, not the list.
    connect(qApp, &QApplication::focusChanged, this, [this, completer](QWidget* old, QWidget* now) {
        QWidget* list = completer->popup();
        // Only a move from the name field to another widget of this dialog hides the list; focus
        // going to the list itself or out of the window leaves it open.
        if (old == ui->edDbName && now && now != list && isAncestorOf(now) && list->isVisible()) list->hide();
    });
}

TLogInForm::~TLogInForm() {
    // The field is a child widget that outlives the members, so it is detached before
    // FPasswordStyle frees the style. The global pointer is cleared only if it still points here.
    ui->edPass->setStyle(nullptr);
    if (LogInForm == this) LogInForm = nullptr;
}

void TLogInForm::SetFields(const QString& dbName, const QString& userName, const QString& password) {
    ui->edDbName->setText(dbName);
    ui->edName->setText(userName);
    ui->edPass->setText(password);
}

void TLogInForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (event->spontaneous()) return;  // the window system mapping it again
    // Each time it is shown, the dialog is centred on the free area of its screen and refilled
    // from the settings.
    if (const QScreen* screen = this->screen()) move(screen->availableGeometry().center() - rect().center());
    FormShow();
}

void TLogInForm::FormShow() {
    const quillon::TSettings settings;
    // A connected work database wins over the remembered name; the user name is filled only when
    // empty, keeping one typed or set before.
    if (FMainForm.dbSample.Connected()) {
        ui->edDbName->setText(quillon::FromDbName(FMainForm.dbSample.DatabaseName()));
    } else {
        ui->edDbName->setText(settings.ReadString(quillon::kDatabaseNameKey, QString()));
    }
    if (ui->edName->text().isEmpty()) ui->edName->setText(settings.ReadString(quillon::kUserNameKey, QString()));
    FRecent->setStringList(settings.RecentDatabases());
    ui->edDbName->setFocus();
}

bool TLogInForm::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (watched == ui->edDbName) return edDbNameKeyDown(key);
        if (watched == ui->edName) return edNameKeyDown(key);
        if (watched == ui->edPass) return edPassKeyDown(key);
    }
    return QDialog::eventFilter(watched, event);
}

bool TLogInForm::edDbNameKeyDown(int key) {
    // Returning false lets every other key reach the field.
    if (!IsEnter(key)) return false;
    ui->edName->setFocus();
    return true;
}

bool TLogInForm::edNameKeyDown(int key) {
    if (!IsEnter(key)) return false;
    ui->edPass->setFocus();
    return true;
}

bool TLogInForm::edPassKeyDown(int key) {
    if (!IsEnter(key)) return false;
    btOkClick();
    return true;
}

void TLogInForm::btBrowseClick() {
    const quillon::TOpenFileRequest request{
        ".",
        {"InterBase DataBase (*.gdb)", "Firebird database (*.fdb *.gdb)", "All files (*)"},
        0,
    };
    if (const auto file = quillon::ExecuteOpenFile(this, request)) ui->edDbName->setText(*file);
}

namespace {

// The dialog and the main window while a database keeps the connect step waiting: the
// fields rest, a moving bar and the database's name show, Cancel (and Escape) stops it. A
// connect that ends within a moment shows none of it.
class TBusyState {
public:
    TBusyState(QDialog* dialog, Ui::TLogInForm& ui, TStatusBar* bar, const QString& name)
        : FDialog(dialog), FUi(ui), FBar(bar), FText("Connecting to " + name + " ..."),
          FFocus(QApplication::focusWidget()) {
        // The panel appears only if the wait lasts 250 ms. A shorter connect destroys the timer
        // before it fires, FShown stays false, and the destructor undoes nothing.
        FDelay.setSingleShot(true);
        QObject::connect(&FDelay, &QTimer::timeout, [this] { Show(); });
        FDelay.start(250);
    }
    ~TBusyState() {
        // Only what Show changed is undone: the cursor override, the panel text if it is still
        // ours, the busy panel, the disabled fields and the focus taken by Cancel.
        if (!FShown) return;
        QApplication::restoreOverrideCursor();
        // What the connection found (a capture problem, say) stays in the panel.
        if (FBar && FBar->PanelText(0) == FText) FBar->SetPanelText(0, QString());
        if (!FDialog) return;  // gone with the program's end
        FUi.pnBusy->hide();
        for (QWidget* w : Fields()) w->setEnabled(true);
        if (FFocus) FFocus->setFocus();
    }
    TBusyState(const TBusyState&) = delete;
    TBusyState& operator=(const TBusyState&) = delete;

private:
    void Show() {
        if (!FDialog) return;
        FShown = true;
        for (QWidget* w : Fields()) w->setEnabled(false);
        FUi.pnBusy->show();
        // The layout is activated at once so that the newly shown label has its real width before
        // the text is elided to it.
        FDialog->layout()->activate();
        FUi.lbBusy->setText(
            FUi.lbBusy->fontMetrics().elidedText(FText, Qt::ElideMiddle, FUi.lbBusy->contentsRect().width()));
        FUi.lbBusy->setToolTip(FText);
        FUi.btCancel->setFocus();
        if (FBar) FBar->SetPanelText(0, FText);
        QApplication::setOverrideCursor(Qt::BusyCursor);
    }
    std::array<QWidget*, 5> Fields() const {
        return {FUi.edDbName, FUi.btBrowse, FUi.edName, FUi.edPass, FUi.btOk};
    }
    // These pointers become null if the dialog, the status bar or the earlier focus widget is
    // deleted during the wait, which Show and the destructor check.
    QPointer<QDialog> FDialog;
    Ui::TLogInForm& FUi;
    QPointer<TStatusBar> FBar;
    QString FText;
    QPointer<QWidget> FFocus;
    QTimer FDelay;
    bool FShown = false;
};

}  // namespace

TLogInForm::TSide TLogInForm::ConnectSide(TFIBDatabase& db, TFIBTransaction& tr, const char* failure,
                                          const QString& target) {
    // Names, passwords and paths reach the client library in the local 8-bit encoding,
    // as the command line passes them.
    db.DBParams() = fib::LoginParams(ui->edName->text().toStdString(), ui->edPass->text().toStdString());
    const int seconds = quillon::ConnectTimeoutSeconds();
    try {
        quillon::TConnectAttempt attempt(db.DatabaseName(), db.DBParams());
        quillon::TConnectAttempt::TOutcome outcome;
        // The dialog may be deleted before Wait returns; alive then reads null, and the step
        // returns without touching any member.
        const QPointer<TLogInForm> alive(this);
        {
            // The inner scope ends the busy state before any message box below, so the fields and
            // cursor are restored first.
            const TBusyState busy(this, *ui, FMainForm.sbBot, quillon::FromDbName(db.DatabaseName()));
            FAttempt = &attempt;
            outcome = attempt.Wait(std::chrono::seconds(seconds));
        }
        if (!alive) return TSide::Cancelled;
        // FAttempt is cleared before returning because attempt is a local that dies with this
        // call.
        FAttempt = nullptr;
        if (outcome == quillon::TConnectAttempt::TOutcome::Cancelled) return TSide::Cancelled;
        if (outcome == quillon::TConnectAttempt::TOutcome::TimedOut) {
            const QString cause = QString("No answer from the database within %1: it may be locked by another "
                                          "program, or its server does not respond.")
                                      .arg(seconds == 1 ? QString("1 second") : QString("%1 seconds").arg(seconds));
            msgdlg::MessageDlg(quillon::ToWin1251(quillon::WithCause(failure, cause, target)), mtError,
                               Buttons(mbCancel));
            return TSide::Failed;
        }
        // Only a completed attempt hands over its connection. The transaction is then bound and
        // started, and a failure there lands in the catch below.
        db.Adopt(attempt.Take());
        fib::BindAndStart(db, tr);
        return TSide::Connected;
    } catch (const EFIBError& error) {
        // The server's refusal, or the access layer's own (an empty database name). A
        // connection whose transaction could not start is not left half open.
        try {
            // A failure while closing is swallowed, so the message reports the original error.
            if (db.Connected()) db.Close();
        } catch (const EFIBError&) {
        }
        const QString text = quillon::WithCause(failure, quillon::FromWin1251(error.what()), target);
        msgdlg::MessageDlg(quillon::ToWin1251(text), mtError, Buttons(mbCancel));
        return TSide::Failed;
    }
}

void TLogInForm::btCancelClick() {
    // Outside a wait FAttempt is null, and the click does nothing here.
    if (FAttempt) FAttempt->Cancel();
}

void TLogInForm::reject() {
    if (Connecting()) {
        btCancelClick();
        return;
    }
    QDialog::reject();
}

namespace {

// A work database whose capture does not follow the configuration is named in the status
// bar right after connecting: its changes would not travel.
void ShowCaptureProblems(TMainForm& main) {
    try {
        std::string text;
        // Problems join into one line: x and y give "Not healthy: x; y". When there is no problem,
        // the panel is left untouched.
        for (const auto& problem : prepare::CaptureProblems(main.Replicator1))
            text += (text.empty() ? "Not healthy: " : "; ") + problem;
        if (!text.empty()) main.sbBot->SetPanelText(0, quillon::FromWin1251(text));
    } catch (const EFIBError& e) {
        main.sbBot->SetPanelText(0, quillon::FromWin1251(std::string("Capture not checked: ") + e.what()));
    }
}

}  // namespace

void TLogInForm::btOkClick() {
    if (Connecting()) return;  // OK again within the moment before the fields rest
    // Tag stays -1 through every early return, marking the step as failed.
    Tag = -1;
    const quillon::TSettings settings;
    TMainForm& main = FMainForm;
    main.btDisconnectClick();
    if (main.dbConfig.Connected() || main.dbSample.Connected()) return;  // a pending row was refused
    // ConfigDbName wins over the settings file; the target text then also names the key and the
    // files the name came from.
    const QString configName = !ConfigDbName.isEmpty()
                                   ? ConfigDbName
                                   : settings.ReadString(quillon::kConfigDbNameKey, quillon::DefaultConfigDbName());
    const QString configTarget =
        !ConfigDbName.isEmpty()
            ? "Configuration database: " + configName
            : QString("Configuration database: %1 (%2 in %3 or %4)")
                  .arg(configName, quillon::kConfigDbNameKey, settings.FileName(), quillon::SettingsFileName());
    // Both names are set before connecting, because ConnectSide reads the name back from the
    // database object.
    main.dbConfig.SetDatabaseName(quillon::ToDbName(configName));
    main.dbSample.SetDatabaseName(quillon::ToDbName(ui->edDbName->text()));
    // The work database connects first; if it fails or is cancelled, the configuration database is
    // not tried.
    if (ConnectSide(main.dbSample, main.trSample, kWorkDbFailed, "Database: " + ui->edDbName->text()) !=
        TSide::Connected)
        return;
    switch (ConnectSide(main.dbConfig, main.trConfig, kConfigDbFailed, configTarget)) {
    case TSide::Connected:
        break;
    case TSide::Failed:
        return;
    case TSide::Cancelled:
        // The operator gave up on the whole connect: nothing stays half connected.
        main.btDisconnectClick();
        return;
    }
    main.OpenConfigDataSets();
    // MasterId is read only after both sides connect, defaulting to 1.
    MasterId = settings.ReadInteger(quillon::kMasterIdKey, 1);
    // && stops at the first failed write; a failure only warns on the error stream, and the
    // connect still succeeds.
    const bool written = settings.WriteString(quillon::kDatabaseNameKey, ui->edDbName->text()) &&
                         settings.WriteString(quillon::kUserNameKey, ui->edName->text()) &&
                         settings.AddRecentDatabase(ui->edDbName->text());
    if (!written)
        std::cerr << "warning: cannot write the settings file " << settings.FileName().toStdString()
                  << "; the database name is not remembered" << std::endl;
    main.ShowConnection();
    // Capture problems are shown after the busy state has cleared its own text, so the panel keeps
    // them.
    ShowCaptureProblems(main);
    Tag = 0;
    accept();
}
