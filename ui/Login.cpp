#include "ui/Login.h"

#include <QKeyEvent>
#include <QProxyStyle>
#include <QScreen>
#include <QShortcut>
#include <QStyle>

#include <iostream>

#include "dbaccess/MessageDlg.h"
#include "engine/Prepare.h"
#include "fib/FIBConnect.h"
#include "fib/FIBError.h"
#include "ui/Application.h"
#include "ui/DialogSeams.h"
#include "ui/IniFile.h"
#include "ui/Main.h"
#include "ui/Settings.h"
#include "ui/ScreenText.h"
#include "ui/StatusBar.h"
#include "ui_Login.h"

TLogInForm* LogInForm = nullptr;

namespace {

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
        if (upper == text) return;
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
    ui->edPass->setStyle(FPasswordStyle.get());
    KeepUpperCase(ui->edName);
    for (QWidget* edit : {ui->edDbName, ui->edName, ui->edPass}) edit->installEventFilter(this);
    connect(ui->btBrowse, &QToolButton::clicked, this, &TLogInForm::btBrowseClick);
    connect(ui->btOk, &QPushButton::clicked, this, &TLogInForm::btOkClick);
    auto* help = new QShortcut(QKeySequence::HelpContents, this);
    connect(help, &QShortcut::activated, this, [] { quillon::ShowHelpContext(1); });
}

TLogInForm::~TLogInForm() {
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
    if (const QScreen* screen = this->screen()) move(screen->availableGeometry().center() - rect().center());
    FormShow();
}

void TLogInForm::FormShow() {
    if (FMainForm.dbSample.Connected()) {
        ui->edDbName->setText(quillon::FromDbName(FMainForm.dbSample.DatabaseName()));
    } else {
        const TIniFile settings(quillon::SettingsFileName());
        ui->edDbName->setText(settings.ReadString(quillon::kSystemSection, quillon::kDatabaseNameKey, QString()));
    }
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

bool TLogInForm::ConnectSide(TFIBDatabase& db, TFIBTransaction& tr, const char* failure) {
    // Names, passwords and paths reach the client library in the local 8-bit encoding,
    // as the command line passes them.
    try {
        fib::ConnectAndStart(db, tr, db.DatabaseName(), ui->edName->text().toStdString(),
                             ui->edPass->text().toStdString());
        return true;
    } catch (const EFIBError&) {
        // The server's refusal, or the access layer's own (an empty database name). A
        // connection whose transaction could not start is not left half open.
        try {
            if (db.Connected()) db.Close();
        } catch (const EFIBError&) {
        }
        MessageDlg(failure, mtError, Buttons(mbCancel));
        return false;
    }
}

namespace {

// A work database whose capture does not follow the configuration is named in the status
// bar right after connecting: its changes would not travel.
void ShowCaptureProblems(TMainForm& main) {
    try {
        std::string text;
        for (const auto& problem : prepare::CaptureProblems(main.Replicator1))
            text += (text.empty() ? "Not healthy: " : "; ") + problem;
        if (!text.empty()) main.sbBot->SetPanelText(0, quillon::FromWin1251(text));
    } catch (const EFIBError& e) {
        main.sbBot->SetPanelText(0, quillon::FromWin1251(std::string("Capture not checked: ") + e.what()));
    }
}

}  // namespace

void TLogInForm::btOkClick() {
    Tag = -1;
    const TIniFile settings(quillon::SettingsFileName());
    TMainForm& main = FMainForm;
    if (main.dbConfig.Connected()) main.dbConfig.Close();
    if (main.dbSample.Connected()) main.dbSample.Close();
    const QString configName =
        !ConfigDbName.isEmpty()
            ? ConfigDbName
            : settings.ReadString(quillon::kSystemSection, quillon::kConfigDbNameKey, quillon::DefaultConfigDbName());
    main.dbConfig.SetDatabaseName(quillon::ToDbName(configName));
    main.dbSample.SetDatabaseName(quillon::ToDbName(ui->edDbName->text()));
    if (!ConnectSide(main.dbSample, main.trSample, kWorkDbFailed)) return;
    if (!ConnectSide(main.dbConfig, main.trConfig, kConfigDbFailed)) return;
    main.OpenConfigDataSets();
    MasterId = settings.ReadInteger(quillon::kSystemSection, quillon::kMasterIdKey, 1);
    if (!settings.WriteString(quillon::kSystemSection, quillon::kDatabaseNameKey, ui->edDbName->text()))
        std::cerr << "warning: cannot write the settings file " << settings.FileName().toStdString()
                  << "; the database name is not remembered" << std::endl;
    main.sbBot->SetPanelText(1, ui->edDbName->text());
    ShowCaptureProblems(main);
    Tag = 0;
    accept();
}
