#pragma once
// The main window and the login dialog over fresh databases, off screen, with the
// program folder (and so the settings file) in the test's folder and every message box
// answered with Cancel and recorded.
#include <QApplication>

#include <memory>
#include <string>
#include <vector>

#include "dbaccess/MessageDlg.h"
#include "tests/support/TestDatabases.h"
#include "ui/Login.h"
#include "ui/Main.h"
#include "ui/Settings.h"

class DesktopTest : public DatabaseTest {
protected:
    static void EnsureApplication() {
        if (QApplication::instance()) return;
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "test_desktop";
        static char* argv[] = {name, nullptr};
        new QApplication(argc, argv);
    }
    void SetUp() override {
        EnsureApplication();
        DatabaseTest::SetUp();
        quillon::SetProgramFolder(QString::fromStdString(Dir.string()));
        quillon::SetUserSettingsFolder(QString::fromStdString((Dir / "config").string()));
        MasterId = 1;
        Main = std::make_unique<TMainForm>();
        Login = std::make_unique<TLogInForm>(*Main);
    }
    void TearDown() override {
        Login.reset();
        Main.reset();
        quillon::SetProgramFolder(QString());
        quillon::SetUserSettingsFolder(QString());
        DatabaseTest::TearDown();
    }

    // The user's settings, as the program reads and writes them.
    void SetSetting(const QString& key, const QString& value) {
        ASSERT_TRUE(quillon::TSettings().WriteString(key, value));
    }
    QString Setting(const QString& key) const { return quillon::TSettings().ReadString(key, "<none>"); }
    void Fill(const std::string& dbName) {
        Login->SetFields(QString::fromStdString(dbName), testdb::kUser, testdb::kPassword);
    }

    std::vector<std::string> Messages;
    TScopedMessageHandler Answers{[this](const TMessageRequest& r) {
        Messages.push_back(r.Text);
        return int(mrCancel);
    }};
    std::unique_ptr<TMainForm> Main;
    std::unique_ptr<TLogInForm> Login;
};
