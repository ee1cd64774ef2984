// The main window driven as an operator drives it: key presses and mouse clicks delivered
// through the window system, and the program's real message boxes answered the same way.
#define QTEST_QPA_MOUSE_HANDLING  // clicks travel through the window, as the window system sends them
#include <gtest/gtest.h>

#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include "tests/desktop/MainWindowFixture.h"
#include "tests/desktop/RealBoxes.h"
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
}
