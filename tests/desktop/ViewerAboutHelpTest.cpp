// The import result viewer, the About box, the operator's guide, and the decisions of the
// operations that need no window.
#include <gtest/gtest.h>

#include <QFile>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollBar>
#include <QSplitter>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>

#include <limits>

#include "fib/CodePage1251.h"
#include "tests/desktop/MainWindowFixture.h"
#include "tests/desktop/Screenshots.h"
#include "ui/About.h"
#include "ui/Application.h"
#include "ui/Help.h"
#include "ui/HelpViewer.h"
#include "ui/Operations.h"
#include "ui/ViewLog.h"
#include "ui_About.h"
#include "ui_HelpViewer.h"
#include "ui_ViewLog.h"

namespace {

// Converts a UTF-8 literal to Windows-1251 bytes, the encoding the test writes into the log
// tables.
std::string W(const char* utf8) { return fib::Utf8ToWin1251(utf8); }

}  // namespace

// The answer is read as a 32-bit integer, with surrounding spaces and a plus sign allowed, and the
// start operation is one less: "5" gives 4 and "0" gives -1. The lowest int32 maps to itself
// rather than one below. Empty text, fractions, exponents, letters and values past int32 give no
// value.
TEST(Operations, ExportAnswerBecomesTheStartOperation) {
    const struct {
        const char* Answer;
        std::optional<std::int32_t> StartOp;
    } cases[] = {
        {"0", -1}, {"1", 0}, {"5", 4}, {" 12 ", 11}, {"+7", 6},
        {"-3", -4},        {"2147483647", 2147483646},            {"-2147483648", std::numeric_limits<std::int32_t>::min()},
        {"", std::nullopt}, {"abc", std::nullopt}, {"2.5", std::nullopt}, {"1e3", std::nullopt},
        {"2147483648", std::nullopt},
    };
    // Each failure names the answer that produced it.
    for (const auto& c : cases) EXPECT_EQ(quillon::ExportStartOp(c.Answer), c.StartOp) << c.Answer;
}

// Only Count progress with a known total gives a per-mille value, done * 1000 / total. 3 of 10
// gives 300 and 10 of 10 gives 1000. A total of -1 or 0, or a count past the total, gives none,
// and so do the Step and Succeeded kinds whatever their counts.
TEST(Operations, ProgressBarFollowsCountsWithATotal) {
    const std::string text = "any text";
    const struct {
        TProgressKind Kind;
        long long Done, Total;
        std::optional<int> PerMille;
    } cases[] = {
        {TProgressKind::Count, 3, 10, 300},
        {TProgressKind::Count, 10, 10, 1000},
        {TProgressKind::Count, 0, 7, 0},
        {TProgressKind::Count, 7, -1, std::nullopt},  // total not known
        {TProgressKind::Count, 1, 0, std::nullopt},
        {TProgressKind::Count, 11, 10, std::nullopt},
        {TProgressKind::Step, 3, 10, std::nullopt},
        {TProgressKind::Succeeded, 0, -1, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(quillon::ProgressPerMille({text, TJobOperation::ReplicateData, c.Kind, c.Done, c.Total}), c.PerMille)
            << c.Done << " of " << c.Total;
}

// Adds to the main-window fixture a work database already prepared for replication.
class ViewerTest : public MainWindowTest {
protected:
    // CUSTOMERS is created before connecting so that Prepare has a user table to handle. A
    // database entry named Receiver is then added, Prepare runs, and the status text confirms it.
    std::string PreparedWork() {
        const std::string work = NewDatabase("work.gdb");
        {
            auto c = testdb::OpenConnection(work);
            testdb::Exec(c, "create table CUSTOMERS (ID integer not null primary key, NAME varchar(40))");
        }
        ConnectTo(work);
        TypeRow(Main->ui->grObjects, {"2", "Receiver"});
        Main->btPrepareClick();
        EXPECT_EQ(Main->sbBot->PanelText(0), "Prepare successful");
        return work;
    }
};

// The import result viewer lists the failed operations; each shows its error text and only its own
// field values.
TEST_F(ViewerTest, ShowsFailedOperationsTheirErrorsAndValues) {
    const std::string work = PreparedWork();
    {
        auto c = testdb::OpenConnection(work);
        // Operation 7 comes in twice, from sending databases 1 and 3. The values rows carry
        // SENDER_DB so that each operation 7 can be told apart.
        for (const std::string& s : {
                 std::string("insert into DD_TMP_LOG values (7, 'CUSTOMERS', 'I', 1, '") +
                     W("violation of PRIMARY or UNIQUE KEY constraint \"Ключ\"") + "', 1, 70, 1)",
                 std::string("insert into DD_TMP_LOG values (8, 'CUSTOMERS', 'U', 1, 'lock conflict', 1, 80, 1)"),
                 // Operation 7 of a second sending database: each 7 shows its own values.
                 std::string("insert into DD_TMP_LOG values (7, 'CUSTOMERS', 'U', 1, 'other', 1, 90, 3)"),
                 std::string("insert into DD_TMP_LOG_VALUES (DD_LOG_ID, FIELD_NAME, DD_REPL_DB, OLD_VALUE, NEW_VALUE, SENDER_DB) values (7, 'NAME', 1, null, '") + W("Иван") + "', 1)",
                 std::string("insert into DD_TMP_LOG_VALUES (DD_LOG_ID, FIELD_NAME, DD_REPL_DB, OLD_VALUE, NEW_VALUE, SENDER_DB) values (7, 'ID', 1, null, '70', 1)"),
                 std::string("insert into DD_TMP_LOG_VALUES (DD_LOG_ID, FIELD_NAME, DD_REPL_DB, OLD_VALUE, NEW_VALUE, SENDER_DB) values (8, 'NAME', 1, 'Anna', 'Ann', 1)"),
                 std::string("insert into DD_TMP_LOG_VALUES (DD_LOG_ID, FIELD_NAME, DD_REPL_DB, OLD_VALUE, NEW_VALUE, SENDER_DB) values (7, 'CITY', 1, 'Omsk', null, 3)"),
             })
            testdb::Exec(c, s);
    }
    // Both queries are opened by the test itself, before the viewer is shown.
    QPointer<TViewLog_fm> viewer = new TViewLog_fm(*Main);
    viewer->qrValues.Open();
    viewer->Log_qr.Open();
    auto* ui = viewer->ui.get();
    EXPECT_EQ(viewer->windowTitle(), "View import result");
    EXPECT_EQ(ui->lbMessage->text(), "  Error message");
    EXPECT_EQ(ui->Splitter1->orientation(), Qt::Vertical);
    EXPECT_TRUE(ui->DBMemo1->isReadOnly());
    // Both grids refuse edits.
    EXPECT_TRUE(Model(ui->grLog).ReadOnly && Model(ui->grValues).ReadOnly);
    // Log rows appear in insertion order: operation, table and kind.
    EXPECT_EQ(GridRows(ui->grLog).join(';').toStdString(), "7|CUSTOMERS|I;8|CUSTOMERS|U;7|CUSTOMERS|U");
    // The error text was stored in Windows-1251 and shows here decoded back to its original
    // characters.
    EXPECT_EQ(ui->DBMemo1->toPlainText(), QString::fromUtf8("violation of PRIMARY or UNIQUE KEY constraint \"Ключ\""));
    // The first row is operation 7 from sender 1, so its values are ID and NAME in name order; an
    // empty cell stands for a null old value.
    EXPECT_EQ(GridRows(ui->grValues).join(';'), QString::fromUtf8("ID||70;NAME||Иван"))
        << "by field name, the values of this operation 7 alone";
    // With no DD_CONFLICTS rows the conflict panel stays hidden.
    EXPECT_FALSE(ui->pnConflict->isVisibleTo(viewer));
    viewer->resize(727, 397);
    viewer->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(viewer.data()));
    shots::SaveShot(shots::Framed(viewer), "import-result.png");

    // Selecting another log row refreshes both the error memo and the values.
    SelectRow(ui->grLog, 1);
    EXPECT_EQ(ui->DBMemo1->toPlainText(), "lock conflict");
    EXPECT_EQ(GridRows(ui->grValues).join(';'), "NAME|Anna|Ann");
    // Row 2 is operation 7 from sender 3; its null new value shows as an empty cell.
    SelectRow(ui->grLog, 2);
    EXPECT_EQ(GridRows(ui->grValues).join(';'), "CITY|Omsk|");
    // The grids take no edits.
    QTest::keyClick(ui->grLog, Qt::Key_Insert);
    EXPECT_EQ(viewer->Log_qr.RecordCount(), 3);

    QTest::keyClick(ui->grLog, Qt::Key_Escape);
    // Delivering the deferred deletes runs the viewer's deleteLater, which nulls the QPointer; the
    // global ViewLog_fm must be cleared as well.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(viewer.isNull()) << "the viewer frees itself when closed";
    EXPECT_EQ(ViewLog_fm, nullptr);
}

// A held operation shows its old and new values beside the receiver's; the operator
// drops one and applies another with the buttons, and is told what came of each.
TEST_F(ViewerTest, AHeldConflictIsShownWithThreeValuesAndAppliedOrDropped) {
    const std::string work = PreparedWork();
    {
        auto c = testdb::OpenConnection(work);
        // Customer 70 holds "Anne" at the receiver. Held operations 5 (from sender 1) and 6 (from
        // sender 3) both change NAME from "Ann", to "Anna" and to "Annie". Conflicts 1 and 2
        // record each case's old, new and receiver values.
        for (const char* s : {
                 "insert into CUSTOMERS (ID, NAME) values (70, 'Anne')",
                 "update CUSTOMERS set DD_REPL_DB = 1, DD_REPL_KEY = 70 where ID = 70",
                 "insert into DD_TMP_LOG values (5, 'CUSTOMERS', 'U', 2, 'held', 1, 70, 1)",
                 "insert into DD_TMP_LOG values (6, 'CUSTOMERS', 'U', 2, 'held too', 1, 70, 3)",
                 "insert into DD_TMP_LOG_VALUES (DD_LOG_ID, FIELD_NAME, DD_REPL_DB, OLD_VALUE, NEW_VALUE, SENDER_DB) values "
                 "(5, 'NAME', 1, 'Ann', 'Anna', 1)",
                 "insert into DD_TMP_LOG_VALUES (DD_LOG_ID, FIELD_NAME, DD_REPL_DB, OLD_VALUE, NEW_VALUE, SENDER_DB) values "
                 "(6, 'NAME', 1, 'Ann', 'Annie', 3)",
                 "insert into DD_CONFLICTS values (1, 1, 5, 1, 70, 'CUSTOMERS', 'U', 'CHANGED', 'hold', 'HELD', "
                 "current_timestamp, null)",
                 "insert into DD_CONFLICTS values (2, 3, 6, 1, 70, 'CUSTOMERS', 'U', 'CHANGED', 'hold', 'HELD', "
                 "current_timestamp, null)",
                 "insert into DD_CONFLICT_VALUES values (1, 'NAME', 'Ann', 'Anna', 'Anne')",
                 "insert into DD_CONFLICT_VALUES values (2, 'NAME', 'Ann', 'Annie', 'Anne')",
             })
            testdb::Exec(c, s);
    }
    QPointer<TViewLog_fm> viewer = new TViewLog_fm(*Main);
    viewer->qrValues.Open();
    viewer->Log_qr.Open();
    viewer->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(viewer.data()));
    auto* ui = viewer->ui.get();
    // grConflict is read cell by cell through its items, not through a dataset model.
    auto conflictRows = [ui] {
        QStringList rows;
        for (int r = 0; r < ui->grConflict->rowCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < ui->grConflict->columnCount(); ++c) cells << ui->grConflict->item(r, c)->text();
            rows << cells.join('|');
        }
        return rows.join(';');
    };
    EXPECT_TRUE(ui->pnConflict->isVisible());
    // The first log row is operation 5, so the panel shows conflict 1's three values.
    EXPECT_EQ(conflictRows(), "NAME|Ann|Anna|Anne");
    shots::SaveShot(shots::Framed(viewer), "import-result-conflict.png");

    // Selecting operation 6 switches the panel to conflict 2.
    SelectRow(ui->grLog, 1);
    EXPECT_EQ(conflictRows(), "NAME|Ann|Annie|Anne");
    // Dropping removes operation 6 from the log; the current row moves back to operation 5, and
    // the panel shows conflict 1 again.
    QTest::mouseClick(ui->btDropHeld, Qt::LeftButton);
    ASSERT_FALSE(Messages.empty());
    EXPECT_EQ(Messages.back(), "Dropped the operation of conflict 2; the receiver keeps its values.");
    EXPECT_EQ(GridRows(ui->grLog).join(';'), "5|CUSTOMERS|U");
    EXPECT_EQ(conflictRows(), "NAME|Ann|Anna|Anne");

    // Applying conflict 1 writes "Anna" to the receiver and empties the log, and the panel hides.
    QTest::mouseClick(ui->btApplyHeld, Qt::LeftButton);
    EXPECT_EQ(Messages.back(), "Applied the operation of conflict 1.");
    EXPECT_EQ(GridRows(ui->grLog).join(';'), "");
    EXPECT_FALSE(ui->pnConflict->isVisible());
    // A separate connection confirms the applied value and both recorded outcomes.
    auto c = testdb::OpenConnection(work);
    EXPECT_EQ(testdb::Value(c, "select NAME from CUSTOMERS where ID = 70"), "Anna");
    EXPECT_EQ(testdb::Rows(c, "select ID, OUTCOME from DD_CONFLICTS order by ID"),
              (std::vector<std::string>{"1|APPLIED", "2|DROPPED"}));
    viewer->close();
}

// On a work database that was never prepared, the log tables are missing, so the viewer opens
// empty and reports the errors.
TEST_F(ViewerTest, OpensFromTheMainWindowAndIsEmptyOnAnUnpreparedDatabase) {
    ConnectTo(NewDatabase("work.gdb"));
    QString rows = "not shown";
    // A zero-delay timer fires once the viewer's modal loop runs. The grids are read and the
    // viewer closed there, which lets the click below return.
    QTimer::singleShot(0, [&] {
        ASSERT_NE(ViewLog_fm, nullptr);
        EXPECT_TRUE(ViewLog_fm->isModal());
        rows = GridRows(ViewLog_fm->ui->grLog).join(';') + "/" + GridRows(ViewLog_fm->ui->grValues).join(';');
        ViewLog_fm->close();
    });
    Main->btViewImportResClick();
    // "/" means both grids are empty.
    EXPECT_EQ(rows, "/");
    // One error for each table, the values table first.
    ASSERT_EQ(Messages.size(), 2u) << "one server error for each table";
    EXPECT_NE(Messages[0].find("DD_TMP_LOG_VALUES"), std::string::npos) << Messages[0];
    EXPECT_NE(Messages[1].find("DD_TMP_LOG"), std::string::npos) << Messages[1];
    // DD_TMP_LOG is a prefix of DD_TMP_LOG_VALUES, so this check makes sure the second message
    // names the log table itself.
    EXPECT_EQ(Messages[1].find("DD_TMP_LOG_VALUES"), std::string::npos) << Messages[1];
}

// The About box must have its title, size, product name and version label; its button closes it,
// and closing frees it and clears the global AboutBox.
TEST_F(MainWindowTest, AboutBoxShowsTheProgramVersion) {
    QPointer<TAboutBox> about = new TAboutBox();
    about->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(about.data()));
    EXPECT_EQ(about->windowTitle(), "About");
    EXPECT_EQ(about->size(), QSize(246, 280));
    EXPECT_EQ(about->ui->ProductName->text(), "Quillon");
    EXPECT_EQ(about->ui->Label1->text(), "Version 2.0.5.11");
    shots::SaveShot(shots::Framed(about), "about.png");
    about->ui->BitBtn1->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(about.isNull());
    EXPECT_EQ(AboutBox, nullptr);
}

// Help opens the guide at the section for its context: through the URL opener when a browser is
// available, or in the program's own viewer when none is.
TEST_F(MainWindowTest, HelpOpensTheGuideAtTheWindowsContext) {
    std::vector<QUrl> opened;
    bool browser = true;
    // The opener records each address and returns browser, which stands for whether a browser
    // accepted it.
    quillon::SetUrlOpener([&](const QUrl& url) {
        opened.push_back(url);
        return browser;
    });
    // The relative path is looked for under the test's folder, as the expected message shows.
    quillon::SetHelpFile("help/quillon.html");

    // Not installed: the operator is told where it was looked for.
    Main->itOverviewClick();
    ASSERT_EQ(Messages.size(), 1u);
    EXPECT_NE(Messages[0].find("help guide is not installed"), std::string::npos) << Messages[0];
    EXPECT_NE(Messages[0].find((Dir / "help" / "quillon.html").string()), std::string::npos) << Messages[0];
    EXPECT_TRUE(opened.empty());

    // Installed beside the program: Overview opens context 1, F1 in the main window context 2.
    // The desktop's opener drops an address's "#context-N", so the browser gets a page
    // that sends it on to the section.
    const QString guide = QString::fromStdString((Dir / "help" / "quillon.html").string());
    std::filesystem::create_directories(Dir / "help");
    // The guide is copied into the place where the program looks for it.
    ASSERT_TRUE(QFile::copy(QUILLON_HELP_GUIDE, guide));
    // Context 1 comes from the Overview item and context 2 from F1. F1 needs the window shown and
    // focused, which is why the show comes in between.
    Main->ui->itOverview->trigger();
    Main->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Main.get()));
    Main->tm.stop();
    QTest::keyClick(Main.get(), Qt::Key_F1);
    ASSERT_EQ(opened.size(), 2u);
    // Each opened address is a local page without a fragment, whose meta refresh leads on to
    // HelpUrl for that context.
    for (int context : {1, 2}) {
        const QUrl& url = opened[static_cast<std::size_t>(context - 1)];
        EXPECT_TRUE(url.fragment().isEmpty()) << url.toString().toStdString();
        QFile page(url.toLocalFile());
        ASSERT_TRUE(page.open(QIODevice::ReadOnly)) << url.toString().toStdString();
        const QString html = QString::fromUtf8(page.readAll());
        EXPECT_TRUE(html.contains("http-equiv=\"refresh\" content=\"0; url=" +
                                  QString::fromLatin1(quillon::HelpUrl(guide, context).toEncoded())))
            << html.toStdString();
    }

    // Without a browser the guide shows in the program's own window, at the section; Escape
    // closes it.
    browser = false;
    // With the opener reporting failure, no new message appears and the program's own help viewer
    // opens instead.
    QTest::keyClick(Main.get(), Qt::Key_F1);
    EXPECT_EQ(Messages.size(), 1u) << Messages.back();
    QPointer<THelpViewer_fm> viewer = HelpViewer_fm;
    ASSERT_FALSE(viewer.isNull());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(viewer.data()));
    EXPECT_EQ(viewer->windowTitle().toStdString(), "Quillon: operator's guide");
    QTextBrowser* page = viewer->ui->brGuide;
    // A non-zero scroll position shows that the viewer moved to the section and did not stay at
    // the top.
    EXPECT_GT(page->verticalScrollBar()->value(), 0) << "scrolled to the main window's section";
    shots::SaveShot(shots::Framed(viewer.data()), "help-window.png");
    QTest::keyClick(page, Qt::Key_Escape);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(viewer.isNull());
    // Resets the opener and the help file for the tests that run next.
    quillon::SetUrlOpener(nullptr);
    quillon::SetHelpFile(QString());
}

// Each help context the program uses must have a section anchor and a link to it at the top of the
// guide.
TEST(HelpGuide, HasASectionForEveryHelpContext) {
    QFile file(QUILLON_HELP_GUIDE);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(file.readAll());
    for (int context : {1, 2, 5, 6, 7, 8, 9, 10}) {
        const QString anchor = QString("id=\"context-%1\"").arg(context);
        EXPECT_TRUE(html.contains(anchor)) << anchor.toStdString();
        EXPECT_TRUE(html.contains(QString("href=\"#context-%1\"").arg(context))) << "listed at the top";
    }
    // Everything past this point only produces screenshots, so it runs only when a screenshot
    // folder is set.
    if (qEnvironmentVariableIsEmpty("QUILLON_SCREENSHOTS")) return;
    QTextBrowser page;
    page.resize(760, 620);
    page.setSource(QUrl::fromLocalFile(QUILLON_HELP_GUIDE));
    // Two pictures are taken: one scrolled to context 2, the other to context 9.
    page.scrollToAnchor("context-2");
    page.setWindowTitle(page.documentTitle());
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    shots::SaveShot(shots::Framed(&page), "help.png");
    page.scrollToAnchor("context-9");
    shots::SaveShot(shots::Framed(&page), "help-status.png");
}
