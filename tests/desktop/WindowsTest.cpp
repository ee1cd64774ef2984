// The main window's start-up skeleton, the login dialog and the progress window as the
// operator sees them. With QUILLON_SCREENSHOTS set to a folder, the test also saves what
// it drew there.
#include <gtest/gtest.h>

#include <QLabel>
#include <QMenuBar>
#include <QPointer>
#include <QTest>

#include "tests/desktop/DesktopFixture.h"
#include "tests/desktop/Screenshots.h"
#include "ui/MsgForm.h"
#include "ui/StatusBar.h"
#include "ui_Login.h"
#include "ui_Main.h"
#include "ui_MsgForm.h"

using shots::Framed;
using shots::SaveShot;
using shots::Screen;

// Adds nothing to DesktopTest; the tests use the Main and Login windows it sets up.
class WindowsTest : public DesktopTest {};

TEST_F(WindowsTest, MainWindowWithTheLoginDialogOverIt) {
    EXPECT_EQ(Main->windowTitle().toStdString(), "Quillon");
    QStringList menu;
    for (QAction* a : Main->ui->mnFile->actions()) menu << (a->isSeparator() ? "-" : a->text());
    EXPECT_EQ(menu.join(',').toStdString(), "&Connect,&Disconnect,-,E&xit");
    ASSERT_EQ(Main->sbBot->PanelCount(), 2);
    EXPECT_TRUE(Main->sbBot->Panel(1)->alignment() & Qt::AlignRight);
    // The timer stays idle until the window is shown, which the check after show() confirms.
    EXPECT_FALSE(Main->tm.isActive());
    EXPECT_EQ(Main->tm.interval(), 1000);

    Main->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Main.get()));
    EXPECT_TRUE(Main->tm.isActive()) << "showing the window starts the timer";
    // Stopped once its start is checked, so the rest of the test and the screenshot run without it
    // firing.
    Main->tm.stop();
    Main->sbBot->SetPanelText(0, "Create successful");
    Main->sbBot->SetPanelText(1, "/home/ops/Sales/work.fdb");

    Login->SetFields("/home/ops/Sales/work.fdb", "sysdba", "secret");
    Login->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Login.get()));
    // The fields are set again once the dialog is exposed, so the checks and the screenshot see
    // these values whatever showing the dialog did to them.
    Login->SetFields("/home/ops/Sales/work.fdb", "sysdba", "secret");
    EXPECT_EQ(Login->windowTitle().toStdString(), "DataBase Login");
    // Labelled fields, top to bottom.
    const auto* form = Login->ui.get();
    EXPECT_EQ(form->lbDbName->text().toStdString(), "&Database name");
    EXPECT_EQ(form->lbName->text().toStdString(), "&User name");
    EXPECT_EQ(form->lbPass->text().toStdString(), "&Password");
    EXPECT_LT(form->edDbName->y(), form->edName->y());
    EXPECT_LT(form->edName->y(), form->edPass->y());
    EXPECT_LT(form->edPass->y(), form->btOk->y());
    EXPECT_GT(form->btBrowse->x(), form->edDbName->x());
    // Equal minimum and maximum sizes mean the dialog cannot be resized.
    EXPECT_EQ(Login->minimumSize(), Login->maximumSize()) << "a fixed-size dialog";
    // One picture of the main window with the dialog over it.
    SaveShot(Screen(Main.get(), Login.get()), "main-with-login.png");
}

TEST_F(WindowsTest, ProgressWindowShowsEachMessageAndFreesItself) {
    // The QPointer turns null when the widget is deleted, which is how the end of the test sees
    // the form free itself.
    QPointer<TMsg_fm> progress = new TMsg_fm();
    Msg_fm = progress;
    progress->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(progress.data()));
    EXPECT_EQ(progress->windowTitle().toStdString(), "Replicator");
    EXPECT_EQ(progress->width(), 367);
    EXPECT_FALSE(progress->windowFlags() & Qt::WindowCloseButtonHint);
    progress->ui->Label1->setText("Data import in progress. Please, wait...");
    const std::string step = "Prepare for replication";
    // A message with no count only sets the status text and leaves the progress bar hidden.
    progress->Replicator1JobProgress(Main->Replicator1, {step, TJobOperation::LoadLogTransport});
    EXPECT_EQ(progress->ui->StatusBar1->PanelText(0).toStdString(), step);
    EXPECT_TRUE(progress->ui->pbProgress->isHidden()) << "no bar before a count";
    // The load's count shows the operation's id in the text and how far it is in the bar.
    const std::string count = "Load operation \xB9" "3";
    // The high byte in the message must come back in the panel as a three-byte sequence, so the
    // form recodes the text before showing it.
    progress->Replicator1JobProgress(Main->Replicator1,
                                     {count, TJobOperation::LoadLogTransport, TProgressKind::Count, 25, 100});
    EXPECT_EQ(progress->ui->StatusBar1->PanelText(0).toStdString(), "Load operation \xE2\x84\x96" "3");
    EXPECT_FALSE(progress->ui->pbProgress->isHidden());
    // 25 of 100 gives 250, so the bar counts in tenths of a percent.
    EXPECT_EQ(progress->ui->pbProgress->value(), 250);
    EXPECT_EQ(progress->ui->pbProgress->text(), "25 of 100") << "the bar names the count and its total";
    EXPECT_GE(progress->height(), progress->sizeHint().height()) << "nothing cut";
    SaveShot(Framed(progress), "progress.png");
    progress->close();
    // Delivers pending deferred deletes now, so a deleteLater from closing takes effect before the
    // checks below.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(progress.isNull()) << "the window frees itself when closed";
    // Closing must also reset the shared Msg_fm pointer, not just delete the window.
    EXPECT_EQ(Msg_fm, nullptr);
}
