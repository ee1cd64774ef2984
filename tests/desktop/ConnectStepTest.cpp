// The connect step of the login dialog: the three connection states, the settings file,
// and the dialog's fields and keys.
#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QCompleter>
#include <QStyle>
#include <QTest>

#include <filesystem>
#include <fstream>

#include "tests/desktop/DesktopFixture.h"
#include "ui/DialogSeams.h"
#include "ui/StatusBar.h"
#include "ui/IniFile.h"
#include "ui_Login.h"

namespace {

// The test compares this text character for character with the start of each work-database failure
// message, so any change here must match the dialog's wording exactly.
const std::string kWorkFailed =
    "Cann\"t connect to sample database. Your password or user name or database name specified incorrectly.";
const std::string kConfigFailed =
    "Cann\"t connect to configuration database. Your password or user name or database name (in the options "
    "form) specified incorrectly.";

// rfind starting at position 0 can only match at index 0, so this is true exactly when text begins
// with start; an empty start always matches.
bool StartsWith(const std::string& text, const std::string& start) { return text.rfind(start, 0) == 0; }
// True when part occurs anywhere in text; an empty part always matches.
bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

}  // namespace

// The fixture adds nothing of its own; Fill, Messages, Login, Main, Dir, SetSetting, Setting,
// NewDatabase and MasterId are all reached through DesktopTest.
class ConnectStepTest : public DesktopTest {};

TEST_F(ConnectStepTest, FailuresLeaveTheDialogOpenAndSayWhichDatabase) {
    // The work database cannot be reached: the message, then the cause and the name meant.
    std::ofstream(Dir / "notes.gdb") << "not a database";
    // Three work names that each fail in a different way: an empty name, a file that does not
    // exist, and the file written just above whose contents are not a database. Why is streamed
    // into every failed check so the failing case can be identified.
    const struct {
        std::string Name;
        const char* Why;
    } works[] = {{"", "empty name"}, {(Dir / "missing.gdb").string(), "no such file"},
                 {(Dir / "notes.gdb").string(), "not a database"}};
    for (const auto& w : works) {
        Fill(w.Name);
        // Clearing the messages before each click means the size check counts only this attempt's
        // messages.
        Messages.clear();
        Login->btOkClick();
        // Tag stays -1 when the attempt fails and the dialog remains open.
        EXPECT_EQ(Login->Tag, -1) << w.Why;
        ASSERT_EQ(Messages.size(), 1u) << w.Why;
        EXPECT_TRUE(StartsWith(Messages[0], kWorkFailed + "\n\n")) << Messages[0];
        // Drops the fixed text and the two newlines after it. For example, "prefix\n\nI/O
        // error\nDatabase: x" leaves "I/O error\nDatabase: x".
        const std::string below = Messages[0].substr(kWorkFailed.size() + 2);
        EXPECT_TRUE(Has(below, "\nDatabase: " + w.Name)) << Messages[0];
        // find returns npos when the line is missing, which is also greater than 0, but the check
        // above already covers that case. A position of 0 would mean no server text came before
        // the database line.
        EXPECT_GT(below.find("\nDatabase: "), 0u) << "the server's words come first: " << Messages[0];
        EXPECT_FALSE(Main->dbSample.Connected());
        EXPECT_FALSE(Main->dbConfig.Connected());
    }

    // The work database opens, the configuration database named in the settings does not.
    const std::string work = NewDatabase("work.gdb");
    const std::string missing = (Dir / "missing.gdb").string();
    // The missing path is reused as the configuration database, so only the second connection
    // fails.
    SetSetting("ConfigDbName", QString::fromStdString(missing));
    Fill(work);
    Messages.clear();
    Login->btOkClick();
    EXPECT_EQ(Login->Tag, -1);
    ASSERT_EQ(Messages.size(), 1u);
    EXPECT_TRUE(StartsWith(Messages[0], kConfigFailed + "\n\n")) << Messages[0];
    // The message must give the setting's key and the user settings file, so the user knows which
    // entry to correct.
    EXPECT_TRUE(Has(Messages[0], "Configuration database: " + missing + " (ConfigDbName in " +
                                     quillon::UserSettingsFileName().toStdString()))
        << Messages[0];
    EXPECT_TRUE(Main->dbSample.Connected());
    EXPECT_TRUE(Main->trSample.Active());
    EXPECT_FALSE(Main->dbConfig.Connected());
    // The work database stays connected, yet its name is not remembered.
    EXPECT_EQ(Setting("DatabaseName").toStdString(), "<none>") << "written only after both connect";
    // Panel 1 of sbBot shows a database name only after full success, as the success test checks.
    EXPECT_EQ(Main->sbBot->PanelText(1).toStdString(), "");
}

TEST_F(ConnectStepTest, SuccessWritesTheNameAndReadsMasterId) {
    // A folder with capitals: the name reaches the server as typed.
    std::filesystem::create_directories(Dir / "Sales");
    // A nested path with capitals checks that the server, the settings, the status bar and the
    // title all receive the name unchanged.
    const std::string work = NewDatabase("Sales/Work.FDB");
    const std::string config = NewConfigDatabase();
    // "7" is read as 7; both a non-numeric value and a missing key give 1.
    const struct {
        const char* Stored;  // nullptr: no MasterId line
        int Expected;
    } cases[] = {{"7", 7}, {"x", 1}, {nullptr, 1}};
    for (const auto& c : cases) {
        // Deleting the user file on each pass keeps the previous case's MasterId from carrying
        // into the next one.
        std::filesystem::remove(quillon::UserSettingsFileName().toStdString());
        SetSetting("ConfigDbName", QString::fromStdString(config));
        if (c.Stored) SetSetting("MasterId", c.Stored);
        // 99 is never an expected result, so any other value after OK shows MasterId was set by
        // the connect step.
        MasterId = 99;
        Fill(work);
        // The name is typed in lower case; the check below expects the dialog to upper-case it.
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
        // The configuration connection uses exactly the path stored under ConfigDbName.
        EXPECT_EQ(Main->dbConfig.DatabaseName(), config);
        EXPECT_EQ(Main->sbBot->PanelText(1).toStdString(), work);
        EXPECT_EQ(Main->windowTitle().toStdString(), "Quillon - " + work);
    }

    // Shown again while connected, the dialog names the connected database; after a
    // disconnect, the settings file's. The status bar and the title show only a connection.
    SetSetting("DatabaseName", "/elsewhere/other.gdb");
    // Clearing the field first proves that FormShow refills it rather than keeping old text.
    Login->ui->edDbName->clear();
    // While connected, FormShow prefers the connected name to the DatabaseName just written to the
    // settings.
    Login->FormShow();
    EXPECT_EQ(Login->ui->edDbName->text().toStdString(), work);
    Main->btDisconnectClick();
    EXPECT_FALSE(Main->dbSample.Connected() || Main->dbConfig.Connected());
    Login->FormShow();
    EXPECT_EQ(Login->ui->edDbName->text().toStdString(), "/elsewhere/other.gdb");
    EXPECT_EQ(Main->sbBot->PanelText(1).toStdString(), "");
    EXPECT_EQ(Main->windowTitle().toStdString(), "Quillon");

    // OK while connected starts from nothing: a failing attempt leaves nothing connected.
    Fill(work);
    // A successful connect first, so the next attempt begins with both connections open.
    Login->btOkClick();
    ASSERT_EQ(Login->Tag, 0);
    Fill((Dir / "missing.gdb").string());
    // The failing second attempt must close the earlier connections rather than keep them.
    Login->btOkClick();
    EXPECT_EQ(Login->Tag, -1);
    EXPECT_FALSE(Main->dbSample.Connected() || Main->dbConfig.Connected());
}

TEST_F(ConnectStepTest, UnwritableSettingsFileStillConnectsWithOneWarning) {
    const std::string work = NewDatabase("work.gdb");
    const std::string config = NewConfigDatabase();
    // Folders where the settings files should be cannot be written, even by root.
    std::filesystem::create_directories(quillon::UserSettingsFileName().toStdString());
    std::filesystem::create_directories(Dir / "quillon.ini");
    // ConfigDbName is set on the dialog directly because no settings file can be written or read
    // here.
    Login->ConfigDbName = QString::fromStdString(config);
    Fill(work);
    // Stderr is captured around the click only, so the newline count below reflects just this
    // connect.
    testing::internal::CaptureStderr();
    Login->btOkClick();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(Login->Tag, 0);
    EXPECT_TRUE(Main->dbConfig.Connected());
    // Exactly one line of output: a single warning even though more than one settings file cannot
    // be written.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find("warning:"), std::string::npos) << err;
}

TEST_F(ConnectStepTest, EnterMovesThroughTheFieldsAndConnects) {
    Login->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Login.get()));
    // The database field has focus when the dialog first appears.
    EXPECT_EQ(Login->focusWidget(), Login->ui->edDbName);
    QTest::keyClicks(Login->ui->edDbName, "/Data/Mixed.gdb");
    // Return in the database field only moves focus to the user name.
    QTest::keyClick(Login->ui->edDbName, Qt::Key_Return);
    EXPECT_EQ(Login->focusWidget(), Login->ui->edName);
    EXPECT_TRUE(Messages.empty()) << "Enter in the name field must not connect";
    QTest::keyClicks(Login->ui->edName, "ops");
    // Key_Enter (the keypad key) advances focus just as Return does.
    QTest::keyClick(Login->ui->edName, Qt::Key_Enter);
    EXPECT_EQ(Login->focusWidget(), Login->ui->edPass);
    QTest::keyClicks(Login->ui->edPass, "SeCret");
    EXPECT_EQ(Login->ui->edDbName->text().toStdString(), "/Data/Mixed.gdb");
    // "ops" typed in lower case is stored upper-cased.
    EXPECT_EQ(Login->ui->edName->text().toStdString(), "OPS");
    EXPECT_EQ(Login->ui->edPass->text().toStdString(), "SeCret");
    EXPECT_EQ(Login->ui->edPass->echoMode(), QLineEdit::Password);
    EXPECT_EQ(Login->ui->edPass->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter), '*');
    // Return in the password field does try to connect. This test never creates the path, so the
    // attempt fails and the dialog stays visible.
    QTest::keyClick(Login->ui->edPass, Qt::Key_Return);
    ASSERT_EQ(Messages.size(), 1u);
    EXPECT_TRUE(StartsWith(Messages[0], kWorkFailed)) << Messages[0];
    EXPECT_EQ(Login->Tag, -1);
    EXPECT_TRUE(Login->isVisible());
}

TEST_F(ConnectStepTest, BrowseOffersDatabaseFilesAndKeepsTheFieldOnCancel) {
    // asked records the last open-file request the dialog made.
    quillon::TOpenFileRequest asked;
    std::optional<QString> answer = QString("/home/ops/Sales.FDB");
    // Within this scope the open-file request goes to the lambda instead of a real dialog,
    // returning whatever answer currently holds.
    quillon::TScopedDialogAnswers answers(
        [&](const quillon::TOpenFileRequest& r) {
            asked = r;
            return answer;
        },
        nullptr);
    Login->btBrowseClick();
    EXPECT_EQ(Login->ui->edDbName->text().toStdString(), "/home/ops/Sales.FDB");
    // Browsing starts in the current folder with three filters, the first one selected.
    EXPECT_EQ(asked.Folder.toStdString(), ".");
    EXPECT_EQ(asked.Filters.join('|').toStdString(),
              "InterBase DataBase (*.gdb)|Firebird database (*.fdb *.gdb)|All files (*)");
    EXPECT_EQ(asked.SelectedFilter, 0);
    // An empty answer acts as Cancel; the field keeps the previously chosen path.
    answer.reset();
    Login->btBrowseClick();
    EXPECT_EQ(Login->ui->edDbName->text().toStdString(), "/home/ops/Sales.FDB");
}

TEST_F(ConnectStepTest, RemembersPerUserOverThePresetsBesideTheProgram) {
    const std::string work = NewDatabase("work.gdb");
    const std::string other = NewDatabase("other.gdb");
    // An administrator's presets beside the program.
    const TIniFile shared(quillon::SettingsFileName());
    ASSERT_TRUE(shared.WriteString("System", "ConfigDbName", QString::fromStdString(NewConfigDatabase())));
    ASSERT_TRUE(shared.WriteString("System", "MasterId", "7"));
    // Connecting to two databases in turn fills the recent list; the check below expects the
    // newest first.
    for (const std::string& db : {work, other}) {
        Fill(db);
        Login->btOkClick();
        ASSERT_EQ(Login->Tag, 0) << (Messages.empty() ? "" : Messages.back());
    }
    // MasterId comes from the shared presets because the user file has no entry for it.
    EXPECT_EQ(MasterId, 7);
    // What is remembered goes to the user's own file; the one beside the program stays.
    const TIniFile user(quillon::UserSettingsFileName());
    EXPECT_EQ(user.ReadString("System", "DatabaseName", "").toStdString(), other);
    EXPECT_EQ(shared.ReadString("System", "DatabaseName", "<none>").toStdString(), "<none>");
    EXPECT_EQ(quillon::TSettings().RecentDatabases(),
              (QStringList{QString::fromStdString(other), QString::fromStdString(work)}));

    // The next start offers the database, the user name and the recent databases.
    Main->btDisconnectClick();
    // Blanking all three fields makes FormShow refill them from the settings.
    Login->SetFields("", "", "");
    Login->FormShow();
    EXPECT_EQ(Login->ui->edDbName->text().toStdString(), other);
    EXPECT_EQ(Login->ui->edName->text(), QString(testdb::kUser).toUpper());
    EXPECT_TRUE(Login->ui->edPass->text().isEmpty()) << "a password is never kept";
    ASSERT_NE(Login->ui->edDbName->completer(), nullptr);
    // The completer holds the two recent databases.
    EXPECT_EQ(Login->ui->edDbName->completer()->model()->rowCount(), 2);
}

TEST_F(ConnectStepTest, TabReachesEveryControlAndAltLettersJump) {
    Login->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Login.get()));
    const auto* f = Login->ui.get();
    // Starting from the initial focus, four Tabs must visit the other four controls in order.
    std::vector<QWidget*> order{Login->focusWidget()};
    for (int i = 0; i < 4; ++i) {
        QTest::keyClick(Login->windowHandle(), Qt::Key_Tab);
        order.push_back(Login->focusWidget());
    }
    EXPECT_EQ(order, (std::vector<QWidget*>{f->edDbName, f->btBrowse, f->edName, f->edPass, f->btOk}));
    // Alt+U and Alt+P jump straight to the user name and password fields.
    QTest::keyClick(Login->windowHandle(), Qt::Key_U, Qt::AltModifier);
    EXPECT_EQ(Login->focusWidget(), f->edName);
    QTest::keyClick(Login->windowHandle(), Qt::Key_P, Qt::AltModifier);
    EXPECT_EQ(Login->focusWidget(), f->edPass);
    // Alt+B opens the file dialog.
    int asked = 0;
    // The request is answered as cancelled; the counter only shows the dialog was asked for.
    quillon::TScopedDialogAnswers answers(
        [&](const quillon::TOpenFileRequest&) {
            ++asked;
            return std::optional<QString>();
        },
        nullptr);
    QTest::keyClick(Login->windowHandle(), Qt::Key_B, Qt::AltModifier);
    // Processes events for up to 2000 ms until exactly one request has arrived.
    EXPECT_TRUE(QTest::qWaitFor([&] { return asked == 1; }, 2000));
}

TEST_F(ConnectStepTest, SuggestionsCloseWhenAnAltLetterMovesOn) {
    SetSetting("ConfigDbName", QString::fromStdString(NewConfigDatabase()));
    const QString work = QString::fromStdString(NewDatabase("work.gdb"));
    // Adding the work database to the recent list gives the completer something to offer.
    ASSERT_TRUE(quillon::TSettings().AddRecentDatabase(work));
    // The test user and password are filled in so that Return in the password field can connect.
    Login->SetFields("", testdb::kUser, testdb::kPassword);
    Login->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Login.get()));
    // Typing the name offers the recent database; Alt+U and Alt+P go on to the password,
    // where Return connects.
    QTest::keyClicks(Login->ui->edDbName, work);
    // The completer's popup is the visible suggestion list.
    QWidget* list = Login->ui->edDbName->completer()->popup();
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->isVisible(); }, 2000));
    QTest::keyClick(Login->windowHandle(), Qt::Key_U, Qt::AltModifier);
    EXPECT_EQ(Login->focusWidget(), Login->ui->edName);
    EXPECT_FALSE(list->isVisible()) << "the suggestions stay over the user name";
    QTest::keyClick(Login->windowHandle(), Qt::Key_P, Qt::AltModifier);
    // The Return is sent to whatever widget has focus after Alt+P, which should be the password
    // field.
    QTest::keyClick(QApplication::focusWidget()->windowHandle(), Qt::Key_Return);
    // Tag 0 means both connections succeeded.
    EXPECT_EQ(Login->Tag, 0) << (Messages.empty() ? "" : Messages.back());
    EXPECT_TRUE(Main->dbSample.Connected());
}
