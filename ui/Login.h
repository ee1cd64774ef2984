#pragma once
// The login dialog and the connect step: connects the work database named in the dialog
// and the configuration database named in the settings file, with one user and password.
#include <QDialog>

#include <memory>
#include <string>

namespace Ui {
class TLogInForm;
}
class QProxyStyle;
class TFIBDatabase;
class TFIBTransaction;
class TMainForm;
namespace quillon {
class TConnectAttempt;
}

class TLogInForm : public QDialog {
    Q_OBJECT
public:
    explicit TLogInForm(TMainForm& mainForm, QWidget* parent = nullptr);
    ~TLogInForm() override;

    std::unique_ptr<Ui::TLogInForm> ui;

    // The outcome of the last connect step: -1 while it runs and after a failure, 0 after
    // a success.
    int Tag = 0;
    // When not empty, the configuration database to connect instead of the settings
    // file's (batch mode's /cb).
    QString ConfigDbName;

    // The three fields, as batch mode fills them without showing the dialog.
    void SetFields(const QString& dbName, const QString& userName, const QString& password);

    // Enter in a field; true when the key was Enter and has been handled.
    bool edDbNameKeyDown(int key);
    bool edNameKeyDown(int key);
    bool edPassKeyDown(int key);

    // Whether a connect step waits for a database.
    bool Connecting() const { return FAttempt != nullptr; }

public slots:
    void FormShow();
    void btBrowseClick();
    void btOkClick();
    // Stops waiting for the database: the dialog is back as it was, nothing connected.
    void btCancelClick();
    // Escape and the close box: while connecting they cancel the wait; else they close.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class TSide { Connected, Failed, Cancelled };
    // Connects one side, waiting at most the settings' time; on failure shows the message
    // with the cause and the target below it.
    TSide ConnectSide(TFIBDatabase& db, TFIBTransaction& tr, const char* failure, const QString& target);
    quillon::TConnectAttempt* FAttempt = nullptr;
    class QStringListModel* FRecent = nullptr;
    TMainForm& FMainForm;
    std::unique_ptr<QProxyStyle> FPasswordStyle;
};

// The login dialog, created once at start-up.
extern TLogInForm* LogInForm;
