// The connect step while a database keeps it waiting: the windows stay alive and show it,
// Cancel and Escape stop the wait with nothing left connected, and a wait that lasts too
// long ends with a message that names the database.
#include <gtest/gtest.h>

#include <QCursor>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "tests/desktop/DesktopFixture.h"
#include "tests/desktop/RealBoxes.h"
#include "tests/desktop/Screenshots.h"
#include "ui/Application.h"
#include "ui/ConnectAttempt.h"
#include "ui/StatusBar.h"
#include "ui_Login.h"

namespace {

// Holds the embedded engine's start-up lock of this process's lock folder, as another
// program holding it would: an attach that must set up a database's shared tables waits
// until it is released. A database this process already has open is not held up. A connect
// that blocks the test's own thread gets the lock back after a while, so that it fails
// instead of hanging.
class TEngineLockHeld {
public:
    TEngineLockHeld() {
        const QString folder = qEnvironmentVariable("FIREBIRD_LOCK", "/tmp/firebird");
        FFile = ::open((folder + "/fb_init").toLocal8Bit().constData(), O_RDWR | O_CREAT, 0660);
        EXPECT_GE(FFile, 0);
        EXPECT_EQ(::flock(FFile, LOCK_EX), 0);
        FWatchdog = std::thread([this] {
            std::unique_lock<std::mutex> lock(FMutex);
            if (!FReleased.wait_for(lock, std::chrono::seconds(20), [this] { return FFile < 0; })) {
                ADD_FAILURE() << "the connect held the program while it waited";
                Unlock();
            }
        });
    }
    ~TEngineLockHeld() {
        Release();
        FWatchdog.join();
    }
    void Release() {
        const std::lock_guard<std::mutex> lock(FMutex);
        Unlock();
        FReleased.notify_all();
    }

private:
    void Unlock() {
        if (FFile < 0) return;
        ::flock(FFile, LOCK_UN);
        ::close(FFile);
        FFile = -1;
    }
    int FFile = -1;
    std::mutex FMutex;
    std::condition_variable FReleased;
    std::thread FWatchdog;
};

// Users attached to the database besides the one counting.
long long OtherUsers(const std::string& path) {
    auto probe = testdb::OpenConnection(path);
    return testdb::IntValue(probe, "select count(*) from mon$attachments where mon$system_flag = 0") - 1;
}

const std::string kWorkFailed =
    "Cann\"t connect to sample database. Your password or user name or database name specified incorrectly.";
const std::string kConfigFailed =
    "Cann\"t connect to configuration database. Your password or user name or database name (in the options "
    "form) specified incorrectly.";

}  // namespace

class ConnectWaitTest : public DesktopTest {
protected:
    void SetUp() override {
        DesktopTest::SetUp();
        Work = NewDatabase("work.gdb");
        Config = NewConfigDatabase();
        SetSetting("ConfigDbName", QString::fromStdString(Config));
        Login->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Login.get()));
        Fill(Work);
    }
    void TearDown() override {
        // An attach given up still ends, and detaches, once nothing holds it.
        EXPECT_TRUE(QTest::qWaitFor([] { return quillon::TConnectAttempt::Unfinished() == 0; }, 20000));
        DesktopTest::TearDown();
    }

    // Runs during the wait for database, once the dialog shows it: the event loop goes on
    // meanwhile.
    void WhileWaiting(const std::string& database, std::function<void()> act) {
        auto* poll = new QTimer(Login.get());
        const QString waiting = QString::fromStdString("Connecting to " + database + " ...");
        QObject::connect(poll, &QTimer::timeout, [this, poll, act, waiting] {
            if (!Login->Connecting() || !Login->ui->pnBusy->isVisible() || Login->ui->lbBusy->toolTip() != waiting)
                return;
            poll->stop();
            poll->deleteLater();
            act();
        });
        poll->start(20);
    }
    // The dialog as the operator left it before OK: nothing resting, nothing connected.
    void ExpectBackAsBefore(const char* how) {
        const auto* f = Login->ui.get();
        EXPECT_EQ(Login->Tag, -1) << how;
        EXPECT_TRUE(Login->isVisible()) << how;
        EXPECT_FALSE(Login->Connecting()) << how;
        EXPECT_FALSE(f->pnBusy->isVisible()) << how;
        for (QWidget* w : {static_cast<QWidget*>(f->edDbName), static_cast<QWidget*>(f->edPass),
                           static_cast<QWidget*>(f->btOk)})
            EXPECT_TRUE(w->isEnabled()) << how;
        EXPECT_EQ(QApplication::overrideCursor(), nullptr) << how;
        EXPECT_FALSE(Main->sbBot->PanelText(0).startsWith("Connecting")) << how;
    }

    std::string Work;
    std::string Config;
};

TEST_F(ConnectWaitTest, CancelOrEscapeStopsTheWaitWithNothingConnected) {
    const struct {
        const char* How;
        bool ConfigWaits;  // the work database attaches at once, the configuration one waits
        std::function<void(TLogInForm*)> Answer;
    } cases[] = {
        {"a click on Cancel", false,
         [](TLogInForm* login) { QTest::mouseClick(login->ui->btCancel, Qt::LeftButton); }},
        {"Escape", false, [](TLogInForm* login) { QTest::keyClick(login->windowHandle(), Qt::Key_Escape); }},
        {"Escape while the configuration database waits", true,
         [](TLogInForm* login) { QTest::keyClick(login->windowHandle(), Qt::Key_Escape); }},
    };
    for (const auto& c : cases) {
        Messages.clear();
        // The same database open elsewhere in this program is not held up by the engine's lock.
        std::optional<testdb::Connection> workOpen;
        if (c.ConfigWaits) workOpen = testdb::OpenConnection(Work);
        TEngineLockHeld held;
        QString shown;
        QString status;
        bool busyCursor = false;
        const std::string waited = c.ConfigWaits ? Config : Work;
        WhileWaiting(waited, [&] {
            shown = Login->ui->lbBusy->toolTip();
            status = Main->sbBot->PanelText(0);
            busyCursor = QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::BusyCursor;
            EXPECT_FALSE(Login->ui->edDbName->isEnabled()) << c.How;
            EXPECT_EQ(Login->focusWidget(), Login->ui->btCancel) << c.How;
            if (!c.ConfigWaits) shots::SaveShot(shots::Screen(Main.get(), Login.get()), "login-connecting.png");
            c.Answer(Login.get());
        });
        QTest::mouseClick(Login->ui->btOk, Qt::LeftButton);  // returns when the wait ends
        EXPECT_EQ(shown.toStdString(), "Connecting to " + waited + " ...") << c.How;
        EXPECT_EQ(status, shown) << c.How;
        EXPECT_TRUE(busyCursor) << c.How;
        ExpectBackAsBefore(c.How);
        EXPECT_EQ(Login->focusWidget(), Login->ui->btOk) << c.How;
        EXPECT_TRUE(Messages.empty()) << c.How << ": " << Messages.front();
        EXPECT_FALSE(Main->dbSample.Connected()) << c.How;
        EXPECT_FALSE(Main->dbConfig.Connected()) << c.How;
        EXPECT_EQ(quillon::TConnectAttempt::Unfinished(), 1) << c.How << ": the engine still holds the attach";

        // Once the lock is gone the attach that was given up ends, and leaves nothing behind.
        held.Release();
        ASSERT_TRUE(QTest::qWaitFor([] { return quillon::TConnectAttempt::Unfinished() == 0; }, 20000)) << c.How;
        workOpen.reset();
        EXPECT_EQ(OtherUsers(Work), 0) << c.How;
        EXPECT_EQ(OtherUsers(Config), 0) << c.How;
    }

    // The dialog goes on working: OK connects.
    QTest::mouseClick(Login->ui->btOk, Qt::LeftButton);
    EXPECT_EQ(Login->Tag, 0) << (Messages.empty() ? "" : Messages.front());
    EXPECT_TRUE(Main->dbSample.Connected() && Main->dbConfig.Connected());
}

TEST_F(ConnectWaitTest, AWaitTooLongEndsWithAMessageNamingTheDatabase) {
    SetSetting("ConnectTimeout", "1");
    TScopedMessageHandler real(quillon::ShowMessageBox);
    const struct {
        const char* How;
        bool ConfigWaits;
        std::string Failed;
        Qt::Key Answer;
    } cases[] = {
        {"the work database", false, kWorkFailed, Qt::Key_Return},
        {"the configuration database", true, kConfigFailed, Qt::Key_Escape},
    };
    for (const auto& c : cases) {
        std::optional<testdb::Connection> workOpen;
        if (c.ConfigWaits) workOpen = testdb::OpenConnection(Work);
        TEngineLockHeld held;
        QString text;
        realboxes::WhenBoxShows([&](QMessageBox* box) {
            text = box->text();
            EXPECT_FALSE(Login->ui->pnBusy->isVisible()) << c.How << ": the wait is over when the box shows";
            QTest::keyClick(box->windowHandle(), c.Answer);
        });
        QTest::mouseClick(Login->ui->btOk, Qt::LeftButton);
        const std::string shown = text.toStdString();
        EXPECT_EQ(shown.rfind(c.Failed + "\n\n", 0), 0u) << shown;
        EXPECT_NE(shown.find("No answer from the database within 1 second: it may be locked by another program"),
                  std::string::npos)
            << shown;
        const std::string target = c.ConfigWaits ? "\nConfiguration database: " + Config : "\nDatabase: " + Work;
        EXPECT_NE(shown.find(target), std::string::npos) << shown;
        ExpectBackAsBefore(c.How);
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << c.How;
        // As any failure of its side: the work database stays when only the configuration failed.
        EXPECT_EQ(Main->dbSample.Connected(), c.ConfigWaits) << c.How;
        EXPECT_FALSE(Main->dbConfig.Connected()) << c.How;

        held.Release();
        ASSERT_TRUE(QTest::qWaitFor([] { return quillon::TConnectAttempt::Unfinished() == 0; }, 20000)) << c.How;
        workOpen.reset();
        EXPECT_EQ(OtherUsers(Config), 0) << c.How;
    }
}
