// The main window driven as an operator drives it: key presses and mouse clicks delivered
// through the window system, and the program's real message boxes answered the same way.
#define QTEST_QPA_MOUSE_HANDLING  // clicks travel through the window, as the window system sends them
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <csignal>

#include "fib/FIBSignals.h"
#include "tests/desktop/MainWindowFixture.h"
#include "tests/desktop/RealBoxes.h"
#include "tests/desktop/Screenshots.h"
#include "ui/StatusBar.h"
#include "ui/Application.h"
#include "ui/OperationLock.h"

class MainKeyboardTest : public MainWindowTest {
protected:
    void ShowMain() {
        Main->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Main.get()));
        Main->tm.stop();
    }
};

TEST_F(MainKeyboardTest, BoxShownDuringAnOperationTakesKeysAndClicks) {
    // An empty configuration: Prepare database tells the operator to pick a row, from
    // inside the operation.
    ConnectTo(NewDatabase("work.gdb"));
    ShowMain();
    TScopedMessageHandler real(quillon::ShowMessageBox);
    const struct {
        const char* How;
        std::function<void(QMessageBox*)> Answer;
    } cases[] = {
        {"Enter", [](QMessageBox* box) { QTest::keyClick(box->windowHandle(), Qt::Key_Return); }},
        {"Escape", [](QMessageBox* box) { QTest::keyClick(box->windowHandle(), Qt::Key_Escape); }},
        {"Space", [](QMessageBox* box) { QTest::keyClick(box->windowHandle(), Qt::Key_Space); }},
        {"a click on OK",
         [](QMessageBox* box) { QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton); }},
    };
    for (const auto& c : cases) {
        QString shown;
        realboxes::WhenBoxShows([&](QMessageBox* box) {
            shown = box->text();
            c.Answer(box);
        });
        QTest::mouseClick(Main->ui->btPrepare, Qt::LeftButton);
        EXPECT_EQ(shown, "Select the database to prepare in the databases list.") << c.How;
        EXPECT_FALSE(quillon::TOperationLock::Running()) << c.How;
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << c.How;
    }
    // Ctrl+C copies the box's caption and text; the box stays until it is answered.
    QGuiApplication::clipboard()->clear();
    bool stayed = false;
    realboxes::WhenBoxShows([&](QMessageBox* box) {
        QTest::keyClick(box->windowHandle(), Qt::Key_C, Qt::ControlModifier);
        stayed = box->isVisible();
        QTest::keyClick(box->windowHandle(), Qt::Key_Return);
    });
    QTest::mouseClick(Main->ui->btPrepare, Qt::LeftButton);
    EXPECT_TRUE(stayed);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "Warning\n\nSelect the database to prepare in the databases list.\n");
}

TEST_F(MainKeyboardTest, TerminationSignalEndsTheProgramAsFileExitDoes) {
    ConnectTo(NewDatabase("work.gdb"));
    ShowMain();
    MainForm = Main.get();
    quillon::EndOnTerminationSignals();
    // A row typed and not yet left, its last cell still in its editor: File, Exit keeps it.
    TDBGrid* grid = Main->ui->grObjects;
    TypeRow(grid, {"7"}, /*leave=*/false);
    grid->setFocus();
    grid->setCurrentIndex(Model(grid).index(Model(grid).DataSet()->CurrentRow(), 1));
    for (const char c : std::string("Typed")) QTest::keyClick(Main->windowHandle(), c);
    ASSERT_NE(QApplication::focusWidget(), grid) << "the cell's editor has the keys";
    // Once connected, the client library has taken the signal over.
    std::raise(SIGTERM);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !Main->isVisible(); }, 10000)) << "the signal was swallowed";
    EXPECT_FALSE(Main->dbSample.Connected());
    EXPECT_FALSE(Main->dbConfig.Connected());
    EXPECT_EQ(CommittedRows("select ID, NAME from DD_OBJECTS"), std::vector<std::string>{"7|Typed"});
    fib::OnTerminationSignal(nullptr);
    MainForm = nullptr;
}

TEST_F(MainKeyboardTest, KeysRunTheOperationsOfTheConnectedDatabaseOnly) {
    ShowMain();
    const auto* ui = Main->ui.get();
    QWindow* window = Main->windowHandle();
    // Not connected: only what can run may be pressed.
    EXPECT_FALSE(ui->btPrepare->isEnabled());
    EXPECT_FALSE(ui->Exportdata1->isEnabled());
    EXPECT_FALSE(ui->itDisconnect->isEnabled());
    EXPECT_TRUE(ui->itConnect->isEnabled());

    const std::string a = NewDatabase("a.gdb");
    const std::string b = NewDatabase("b.gdb");
    ConnectTo(b);
    EXPECT_EQ(Main->windowTitle().toStdString(), "Quillon - " + b);
    TypeRow(ui->grObjects, {"1", "A"});
    TypeRow(ui->grObjects, {"2", "B"});
    SelectRow(ui->grObjects, 1);
    QTest::keyClick(window, Qt::Key_R, Qt::AltModifier);  // P&repare database
    ASSERT_TRUE(QTest::qWaitFor([&] { return Main->sbBot->PanelText(0) == "Prepare successful"; }, 10000));

    // Back on b after a, the row b was prepared as is selected again.
    ConnectTo(a);
    SelectRow(ui->grObjects, 0);
    ConnectTo(b);
    EXPECT_EQ(Main->qrObjects.CurrentRow(), 1);
    EXPECT_EQ(ui->grObjects->currentIndex().row(), 1);

    // Unprepare asks first; Escape keeps the database prepared.
    TScopedMessageHandler real(quillon::ShowMessageBox);
    QString asked;
    realboxes::WhenBoxShows([&](QMessageBox* box) {
        asked = box->text();
        QTest::keyClick(box->windowHandle(), Qt::Key_Escape);
    });
    QTest::keyClick(window, Qt::Key_U, Qt::AltModifier);  // &Unprepare database
    EXPECT_TRUE(QTest::qWaitFor([&] { return !asked.isEmpty(); }, 5000));
    EXPECT_TRUE(asked.startsWith(QString::fromStdString("Unprepare " + b + "?"))) << asked.toStdString();
    auto c = testdb::OpenConnection(b);
    EXPECT_EQ(testdb::IntValue(c, "select count(*) from rdb$generators where rdb$generator_name = 'DD_ID_VALUE'"), 1);

    // File, Disconnect through the menu's letters: nothing stale stays.
    Main->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Main.get()));
    QTest::keyClick(window, Qt::Key_F, Qt::AltModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ui->mnFile->isVisible(); }, 2000));
    QTest::keyClick(ui->mnFile->windowHandle(), Qt::Key_D);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !Main->dbSample.Connected(); }, 2000));
    EXPECT_EQ(Main->windowTitle().toStdString(), "Quillon");
    EXPECT_EQ(Main->sbBot->PanelText(0), "");
    EXPECT_EQ(Main->sbBot->PanelText(1), "");
    EXPECT_FALSE(ui->btPrepare->isEnabled());
    shots::SaveShot(shots::Framed(Main.get()), "main-disconnected.png");
}
