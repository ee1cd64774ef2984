// The connect step of the login dialog: the three connection states, the settings file,
// and the dialog's fields and keys.
#include <gtest/gtest.h>

#include <QStyle>
#include <QTest>

#include <filesystem>

#include "tests/desktop/DesktopFixture.h"
#include "ui/DialogSeams.h"
#include "ui/StatusBar.h"
#include "ui_Login.h"

namespace {

const std::string kWorkFailed =
    "Cann\"t connect to sample database. Your password or user name or database name specified incorrectly.";
const std::string kConfigFailed =
    "Cann\"t connect to configuration database. Your password or user name or database name (in the options "
    "form) specified incorrectly.";

}  // namespace

class ConnectStepTest : public DesktopTest {};

TEST_F(ConnectStepTest, FailuresLeaveTheDialogOpenAndSayWhichDatabase) {
    // No settings file, empty fields: the work database cannot be reached.
    Login->btOkClick();
    EXPECT_EQ(Login->Tag, -1);
    EXPECT_EQ(Messages, std::vector<std::string>{kWorkFailed});
    EXPECT_FALSE(Main->dbSample.Connected());
    EXPECT_FALSE(Main->dbConfig.Connected());

    // The work database opens, the configuration database named in the settings does not.
    const std::string work = NewDatabase("work.gdb");
    SetSetting("ConfigDbName", QString::fromStdString((Dir / "missing.gdb").string()));
    Fill(work);
    Messages.clear();
    Login->btOkClick();
    EXPECT_EQ(Login->Tag, -1);
    EXPECT_EQ(Messages, std::vector<std::string>{kConfigFailed});
    EXPECT_TRUE(Main->dbSample.Connected());
    EXPECT_TRUE(Main->trSample.Active());
    EXPECT_FALSE(Main->dbConfig.Connected());
    EXPECT_EQ(Setting("DatabaseName").toStdString(), "<none>") << "written only after both connect";
    EXPECT_EQ(Main->sbBot->PanelText(1).toStdString(), "");
}

TEST_F(ConnectStepTest, SuccessWritesTheNameAndReadsMasterId) {
    // A folder with capitals: the name reaches the server as typed.
    std::filesystem::create_directories(Dir / "Sales");
    const std::string work = NewDatabase("Sales/Work.FDB");
    const std::string config = NewConfigDatabase();
    const struct {
        const char* Stored;  // nullptr: no MasterId line
        int Expected;
    } cases[] = {{"7", 7}, {"x", 1}, {nullptr, 1}};
    for (const auto& c : cases) {
        std::filesystem::remove(Dir / "quillon.ini");
        SetSetting("ConfigDbName", QString::fromStdString(config));
        if (c.Stored) SetSetting("MasterId", c.Stored);
        MasterId = 99;
        Fill(work);
        Login->ui->edName->setText("sysdba");
        Messages.clear();
        Login->btOkClick();
        EXPECT_EQ(Login->Tag, 0);
        EXPECT_TRUE(Messages.empty()) << Messages.front();
        EXPECT_EQ(MasterId, c.Expected) << (c.Stored ? c.Stored : "none");
        EXPECT_EQ(Login->ui->edName->text().toStdString(), "SYSDBA");
        EXPECT_EQ(Setting("DatabaseName").toStdString(), work);
        EXPECT_TRUE(Main->dbSample.Connected() && Main->trSample.Active());
        EXPECT_TRUE(Main->dbConfig.Connected() && Main->trConfig.Active());
        EXPECT_EQ(Main->dbConfig.DatabaseName(), config);
        EXPECT_EQ(Main->sbBot->PanelText(1).toStdString(), work);
    }

    // Shown again while connected, the dialog names the connected database; after a
    // disconnect, the settings file's. The status bar keeps the name.
    SetSetting("DatabaseName", "/elsewhere/other.gdb");
    Login->ui->edDbName->clear();
    Login->FormShow();
    EXPECT_EQ(Login->ui->edDbName->text().toStdString(), work);
    Main->btDisconnectClick();
    EXPECT_FALSE(Main->dbSample.Connected() || Main->dbConfig.Connected());
    Login->FormShow();
    EXPECT_EQ(Login->ui->edDbName->text().toStdString(), "/elsewhere/other.gdb");
    EXPECT_EQ(Main->sbBot->PanelText(1).toStdString(), work);

    // OK while connected starts from nothing: a failing attempt leaves nothing connected.
    Fill(work);
    Login->btOkClick();
    ASSERT_EQ(Login->Tag, 0);
    Fill((Dir / "missing.gdb").string());
    Login->btOkClick();
    EXPECT_EQ(Login->Tag, -1);
    EXPECT_FALSE(Main->dbSample.Connected() || Main->dbConfig.Connected());
}

TEST_F(ConnectStepTest, UnwritableSettingsFileStillConnectsWithOneWarning) {
    const std::string work = NewDatabase("work.gdb");
    const std::string config = NewConfigDatabase();
    // A folder where the settings file should be cannot be written, even by root.
    std::filesystem::create_directories(Dir / "quillon.ini");
    Login->ConfigDbName = QString::fromStdString(config);
    Fill(work);
    testing::internal::CaptureStderr();
    Login->btOkClick();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(Login->Tag, 0);
    EXPECT_TRUE(Main->dbConfig.Connected());
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find("warning:"), std::string::npos) << err;
}

TEST_F(ConnectStepTest, EnterMovesThroughTheFieldsAndConnects) {
    Login->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Login.get()));
    EXPECT_EQ(Login->focusWidget(), Login->ui->edDbName);
    QTest::keyClicks(Login->ui->edDbName, "/Data/Mixed.gdb");
    QTest::keyClick(Login->ui->edDbName, Qt::Key_Return);
    EXPECT_EQ(Login->focusWidget(), Login->ui->edName);
    EXPECT_TRUE(Messages.empty()) << "Enter in the name field must not connect";
    QTest::keyClicks(Login->ui->edName, "ops");
    QTest::keyClick(Login->ui->edName, Qt::Key_Enter);
    EXPECT_EQ(Login->focusWidget(), Login->ui->edPass);
    QTest::keyClicks(Login->ui->edPass, "SeCret");
    EXPECT_EQ(Login->ui->edDbName->text().toStdString(), "/Data/Mixed.gdb");
    EXPECT_EQ(Login->ui->edName->text().toStdString(), "OPS");
    EXPECT_EQ(Login->ui->edPass->text().toStdString(), "SeCret");
    EXPECT_EQ(Login->ui->edPass->echoMode(), QLineEdit::Password);
    EXPECT_EQ(Login->ui->edPass->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter), '*');
    QTest::keyClick(Login->ui->edPass, Qt::Key_Return);
    EXPECT_EQ(Messages, std::vector<std::string>{kWorkFailed});
    EXPECT_EQ(Login->Tag, -1);
    EXPECT_TRUE(Login->isVisible());
}

TEST_F(ConnectStepTest, BrowseOffersDatabaseFilesAndKeepsTheFieldOnCancel) {
    quillon::TOpenFileRequest asked;
    std::optional<QString> answer = QString("/home/ops/Sales.FDB");
    quillon::TScopedDialogAnswers answers(
        [&](const quillon::TOpenFileRequest& r) {
            asked = r;
            return answer;
        },
        nullptr);
    Login->btBrowseClick();
    EXPECT_EQ(Login->ui->edDbName->text().toStdString(), "/home/ops/Sales.FDB");
    EXPECT_EQ(asked.Folder.toStdString(), ".");
    EXPECT_EQ(asked.Filters.join('|').toStdString(),
              "InterBase DataBase (*.gdb)|Firebird database (*.fdb *.gdb)|All files (*)");
    EXPECT_EQ(asked.SelectedFilter, 0);
    answer.reset();
    Login->btBrowseClick();
    EXPECT_EQ(Login->ui->edDbName->text().toStdString(), "/home/ops/Sales.FDB");
}
