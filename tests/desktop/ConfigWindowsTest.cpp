// The windows that configure data flows, opened from the main window: the flow
// configuration window, the data flows window, the export history and the conditions.
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScopeGuard>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>

#include "engine/Replicator.h"
#include "fib/CodePage1251.h"
#include "fib/FIBQuery.h"
#include "tests/desktop/MainWindowFixture.h"
#include "tests/desktop/Screenshots.h"
#include "tests/support/FlowSchema.h"
#include "tests/support/ProgramRun.h"
#include "ui/Application.h"
#include "ui/CheckListBox.h"
#include "ui/Compare.h"
#include "ui/Conditions.h"
#include "ui/ConflictRules.h"
#include "ui/FlowCfg.h"
#include "ui/Help.h"
#include "ui/History.h"
#include "ui/ItemGenerators.h"
#include "ui/ItemStatus.h"
#include "ui/OperationsLog.h"
#include "ui/Publications.h"
#include "ui/Seed.h"
#include "ui_Compare.h"
#include "ui_Conditions.h"
#include "ui_ConflictRules.h"
#include "ui_FlowCfg.h"
#include "ui_History.h"
#include "ui_ItemGenerators.h"
#include "ui_ItemStatus.h"
#include "ui_Publications.h"
#include "ui_Seed.h"

namespace {

// ORDERS refers to CUSTOMERS by a foreign key, which the flow test later checks reaches the log as
// a reference value rather than a plain number.
const char* const kSchema[] = {
    "create table CUSTOMERS (ID integer not null primary key, NAME varchar(30))",
    "create table ORDERS (ID integer not null primary key, CUSTOMER_ID integer, AMOUNT integer, NOTE varchar(10), "
    "constraint FK_ORDERS_CUSTOMER foreign key (CUSTOMER_ID) references CUSTOMERS (ID))",
};

// Drives the main window of MainWindowTest and the modal windows it opens; the helpers enter
// configuration through the main grids and answer boxes and prompts.
class ConfigWindowsTest : public MainWindowTest {
protected:
    // Creates the database through the fixture and runs the two-table schema on it, returning the
    // path for ConnectTo.
    std::string NewWorkDatabase(const std::string& name) {
        const std::string path = NewDatabase(name);
        auto c = testdb::OpenConnection(path);
        for (const char* sql : kSchema) testdb::Exec(c, sql);
        return path;
    }
    // Databases 1 and 2, the item "Daily" from 1 to 2 and its flow "Orders".
    void EnterItemWithFlow() {
        // Needs a connected main window first, as every caller does; the item names its databases
        // by their names, and the queued "Orders" answers the name prompt that creating a flow
        // shows.
        auto* ui = Main->ui.get();
        TypeRow(ui->grObjects, {"1", "Sender"});
        TypeRow(ui->grObjects, {"2", "Receiver"});
        TypeRow(ui->grItems, {"Daily", "Sender", "Receiver"});
        InputAnswers = {QString("Orders")};
        Main->btNewFlowClick();
    }
    // Finds a list entry by its exact text; when missing it records a non-fatal failure and
    // returns -1, so the test goes on and the later check fails.
    static int ItemIndex(TCheckListBox* list, const QString& name) {
        for (int i = 0; i < list->Count(); ++i)
            if (list->item(i)->text() == name) return i;
        ADD_FAILURE() << "no item " << name.toStdString();
        return -1;
    }
    // Answers the next real message box with a key, keeping its text.
    void AnswerBox(Qt::Key key) {
        // A polling timer is needed because the box runs its own event loop and the triggering
        // call returns only once it is answered; so this must be called before the action that
        // shows the box.
        auto* timer = new QTimer;
        QObject::connect(timer, &QTimer::timeout, [this, timer, key] {
            // The active modal widget may still be the window under test rather than a box, so the
            // poll waits until a QMessageBox is on top.
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) return;
            timer->stop();
            timer->deleteLater();
            // The text is taken before the key, since the key closes the box.
            BoxTexts << box->text();
            QTest::keyClick(box, key);
        });
        timer->start(10);
    }
    // Texts of the answered boxes, in the order they came, indexed by the tests.
    QStringList BoxTexts;
    // Runs a statement in the main window's configuration transaction.
    void ConfigExec(const std::string& sql) {
        // Uses the main window's own configuration connection and transaction, so the windows and
        // PrepareDatabase see the rows without a commit here.
        TFIBQuery q(&Main->dbConfig, &Main->trConfig);
        q.SetSQL(sql);
        q.ExecQuery();
    }
    // The item "Daily" whose flow sends CUSTOMERS (ID, NAME) from work to receiver, each side
    // holding its rows (id, name) before both are prepared.
    void PrepareCustomers(const std::string& work, const std::vector<std::pair<int, std::string>>& workRows,
                          const std::string& receiver, const std::vector<std::pair<int, std::string>>& receiverRows) {
        // Each (id, name) pair becomes one insert into CUSTOMERS of that database, before either
        // side is prepared.
        for (const auto& [path, rows] : {std::pair{work, workRows}, std::pair{receiver, receiverRows}}) {
            auto c = testdb::OpenConnection(path);
            for (const auto& [id, name] : rows)
                testdb::Exec(c, "insert into CUSTOMERS values (" + std::to_string(id) + ", '" + name + "')");
        }
        ConnectTo(work);
        EnterItemWithFlow();
        // The subquery takes the ID of the only flow, so it relies on EnterItemWithFlow having
        // created exactly one row in DD_PUBLICATIONS.
        ConfigExec("insert into DD_TABLES values (1, 'CUSTOMERS', (select ID from DD_PUBLICATIONS), null)");
        // Both columns belong to table row 1, the CUSTOMERS row just entered.
        ConfigExec("insert into DD_FIELDS values (1, 'ID', 1, null, null)");
        ConfigExec("insert into DD_FIELDS values (2, 'NAME', 1, null, null)");
        // Prepares object 1, the sender, for item 1 through the main window's replicator, which is
        // bound to the work database.
        Main->Replicator1.PrepareDatabase(1, 1);
        ASSERT_EQ(Main->Replicator1.LastError(), "");
        auto c = testdb::OpenConnection(receiver);
        // A second replicator prepares the receiver as object 2 of item 1, bound to the receiver's
        // connection but reading the main window's configuration.
        TReplicator r;
        r.SetWorkDB(c.db.get());
        r.SetTran(c.tr.get());
        r.SetConfigDB(&Main->dbConfig);
        r.SetCfgTran(&Main->trConfig);
        // Information messages from this replicator go to a handler that drops them.
        r.OnInformation = [](TReplicator&, const std::string&) {};
        r.PrepareDatabase(2, 1);
        ASSERT_EQ(r.LastError(), "");
    }
    // Runs work on a modal window once it is up, then closes it.
    template <class W, class F>
    static void WhenOpen(W*& window, F work) {
        // The zero-delay call runs inside the modal window's event loop once the trigger opens it;
        // the pointer is captured by reference because it is still null when scheduled, and
        // closing ends the loop so the trigger returns.
        QTimer::singleShot(0, [&window, work] {
            ASSERT_NE(window, nullptr);
            work(*window);
            window->close();
        });
    }
};

TEST_F(ConfigWindowsTest, WithoutAWorkDatabaseOrAFlowNothingOpens) {
    auto* ui = Main->ui.get();
    // Without a connection every button and menu entry for these windows must do nothing and show
    // no message.
    for (QPushButton* b : {ui->btConfigure, ui->btPublications, ui->btHistory, ui->btSetCond}) b->click();
    for (QAction* a : {ui->itDataflows, ui->itConditions, ui->itHistory, ui->itConfiguredataflow}) a->trigger();
    EXPECT_EQ(Publications_fm, nullptr);
    EXPECT_EQ(History_fm, nullptr);
    EXPECT_EQ(Conditions_fm, nullptr);
    EXPECT_TRUE(Messages.empty());

    // Connected, but the item has no data flow: Configure current flow does nothing.
    ConnectTo(NewWorkDatabase("work.gdb"));
    // One database that is both sender and receiver, and an item with no flow.
    TypeRow(ui->grObjects, {"1", "Sender"});
    TypeRow(ui->grItems, {"Daily", "Sender", "Sender"});
    bool opened = false;
    // Closes the flow window if it did open, so that the click does not block the test.
    QTimer::singleShot(0, [&] {
        if (FlowCfg_fm) {
            opened = true;
            FlowCfg_fm->close();
        }
    });
    ui->btConfigure->click();
    // Runs the queued check when no modal loop ran to run it.
    QCoreApplication::processEvents();
    EXPECT_FALSE(opened);
    EXPECT_TRUE(Messages.empty());
}

TEST_F(ConfigWindowsTest, DataFlowsWindowSitsBelowTheCaptionsAndARenameReachesTheMainGrid) {
    ConnectTo(NewWorkDatabase("work.gdb"));
    EnterItemWithFlow();
    Main->show();
    auto* ui = Main->ui.get();
    ui->itDataflows->trigger();
    ASSERT_NE(Publications_fm, nullptr);
    TPublications_fm* flows = Publications_fm;
    // The data flows window is not modal, so the trigger returns while it stays open.
    EXPECT_FALSE(flows->isModal());
    // Its top edge sits just below the top panel of the main window's client area.
    EXPECT_EQ(flows->frameGeometry().top(), ui->Client->mapToGlobal(QPoint(0, ui->pnTop->geometry().bottom() + 1)).y());
    EXPECT_EQ(flows->size(), QSize(198, 405));
    // Clear of the databases list the operator reads the flows against.
    const QRect databases(ui->grObjects->mapToGlobal(QPoint(0, 0)), ui->grObjects->size());
    EXPECT_FALSE(flows->frameGeometry().intersects(databases));
    // The button opens a second window and the global pointer moves to it; closing that one leaves
    // the first still open under the local pointer.
    ui->btPublications->click();  // a further window
    ASSERT_NE(Publications_fm, flows);
    Publications_fm->close();

    TDataSetModel& model = *flows->ui->DBGrid1->DataSetModel();
    // A rename in the flows window must show in the main grid once the window closes.
    model.SetValue(0, 0, QString::fromUtf8("Заказы"));
    shots::SaveShot(shots::Framed(flows), "data-flows.png");
    flows->close();
    EXPECT_EQ(GridRows(ui->grDataFlows).join(';'), QString::fromUtf8("Заказы"));
    EXPECT_TRUE(Messages.empty()) << Messages.front();
}

TEST_F(ConfigWindowsTest, HistoryAndConditionsOpenForTheCurrentItem) {
    ConnectTo(NewWorkDatabase("work.gdb"));
    EnterItemWithFlow();
    auto* ui = Main->ui.get();
    // A second item "Back" is selected, so the windows open for item 2, which is why the committed
    // rows carry item ID 2.
    TypeRow(ui->grItems, {"Back", "Receiver", "Sender"});
    SelectRow(ui->grItems, 1);

    WhenOpen(History_fm, [](THistory_fm& w) {
        TDataSetModel& m = *w.ui->DBGrid1->DataSetModel();
        EXPECT_EQ(m.rowCount(), 0);
        m.InsertRow(0);
        // Date, then 1 and 7; the third value is the finish operation, read back as END_LOG_ID 7.
        m.SetValue(0, 0, "2026-12-11 14:05:09");
        m.SetValue(0, 1, "1");
        m.SetValue(0, 2, "7");
        // Leaving the row posts it; the window commits it when closed, as the committed-rows check
        // shows.
        m.LeaveRow();
        // Every column shows whole, the finish operation too.
        EXPECT_LE(w.ui->DBGrid1->horizontalHeader()->length(), w.ui->DBGrid1->viewport()->width());
        shots::SaveShot(shots::Framed(&w), "export-history.png");
    });
    ui->itHistory->trigger();
    // Closing the window clears its global pointer.
    EXPECT_EQ(History_fm, nullptr);
    EXPECT_EQ(CommittedRows("select REPL_ITEM_ID, END_LOG_ID from DD_REPL_HISTORY"), std::vector<std::string>{"2|7"});

    WhenOpen(Conditions_fm, [](TConditions_fm& w) {
        EXPECT_EQ(w.windowTitle(), "Replication conditions for the tables");
        TDataSetModel& m = *w.ui->DBGrid1->DataSetModel();
        m.InsertRow(0);
        m.SetValue(0, 0, "ORDERS");
        w.ui->edSQL->setPlainText("select * from ORDERS where AMOUNT > 0");
        // setPlainText does not move focus, so the exit handler is called directly to store the
        // text into the current row.
        w.edSQLExit();
        shots::SaveShot(shots::Framed(&w), "conditions.png");
    });
    ui->itConditions->trigger();
    EXPECT_EQ(Conditions_fm, nullptr);
    EXPECT_EQ(CommittedRows("select REPL_ITEMS_ID, TABLE_NAME, COND_TEXT from DD_REPL_CONDITIONS"),
              std::vector<std::string>{"2|ORDERS|select * from ORDERS where AMOUNT > 0"});
    EXPECT_TRUE(Messages.empty()) << Messages.front();
}

// A flow configured only through the windows carries exactly the checked columns, the
// proposed reference travelling as a row identity, and the receiver ends up as the sender.
TEST_F(ConfigWindowsTest, AFlowConfiguredInTheWindowsReplicatesTheCheckedColumns) {
    // The schema on both sides is the same; only the sender is connected while the flow is
    // configured.
    const std::string sender = NewWorkDatabase("sender.gdb");
    const std::string receiver = NewWorkDatabase("receiver.gdb");
    ConnectTo(sender);
    EnterItemWithFlow();
    auto* ui = Main->ui.get();

    QString caption;
    WhenOpen(FlowCfg_fm, [&](TFlowCfg_fm& w) {
        caption = w.windowTitle();
        TCheckListBox* tables = w.ui->Tables_lb;
        // Ticks both tables; clicking NOTE then unticks one column of ORDERS, which leaves ORDERS
        // partly checked, and the sender's log later holds no NOTE value.
        tables->ClickBox(ItemIndex(tables, "CUSTOMERS"));
        tables->ClickBox(ItemIndex(tables, "ORDERS"));
        w.ui->Fields_lb->ClickBox(ItemIndex(w.ui->Fields_lb, "NOTE"));
        EXPECT_EQ(tables->State(ItemIndex(tables, "ORDERS")), Qt::PartiallyChecked);
        // Nothing types a reference here, so the reference seen in the log is the one the window
        // itself proposed.
        w.ui->Fields_lb->setCurrentRow(ItemIndex(w.ui->Fields_lb, "CUSTOMER_ID"));
        w.resize(w.size());
        shots::SaveShot(shots::Framed(&w), "flow-configuration.png");
    });
    ui->itConfiguredataflow->trigger();
    EXPECT_EQ(caption, "\"Orders\" data flow");
    EXPECT_EQ(FlowCfg_fm, nullptr);

    // Row 0 is "Sender", prepared after the configuration is saved so the inserts below get
    // logged.
    SelectRow(ui->grObjects, 0);
    Main->btPrepareClick();
    ASSERT_EQ(Main->sbBot->PanelText(0), "Prepare successful");
    {
        auto c = testdb::OpenConnection(sender);
        testdb::Exec(c, "insert into CUSTOMERS (ID, NAME) values (5, 'Ann')");
        testdb::Exec(c, "insert into ORDERS (ID, CUSTOMER_ID, AMOUNT, NOTE) values (7, 5, 100, 'kept home')");
        // NOTE was unticked, so the insert into ORDERS logs no NOTE value.
        EXPECT_EQ(testdb::Rows(c, "select FIELD_NAME from DD_LOG_VALUES where FIELD_NAME = 'NOTE'").size(), 0u);
        // The logged CUSTOMER_ID starts with '(' rather than being the plain number 5.
        const auto ref = testdb::Value(c, "select NEW_VALUE from DD_LOG_VALUES where FIELD_NAME = 'CUSTOMER_ID'");
        EXPECT_EQ(ref.front(), '(') << ref;
    }
    // Answers the prompt the export shows with 0; both inserts then count as the 2 operations
    // written.
    InputAnswers = {QString("0")};
    Main->btExportClick();
    ASSERT_TRUE(Main->sbBot->PanelText(0).startsWith("Export: 2 operations written to")) << Main->sbBot->PanelText(0).toStdString();

    Main->btDisconnectClick();
    ConnectTo(receiver);
    // Row 1 is "Receiver", prepared after switching to the receiver's database.
    SelectRow(ui->grObjects, 1);
    Main->btPrepareClick();
    // The receiver sends nothing, which the preparation tells.
    ASSERT_EQ(Messages.size(), 1u);
    Messages.clear();
    // The import must bring back customer 5, the order with its customer resolved to 5 and NOTE
    // left null (shown as '-'), and leave DD_TMP_LOG empty.
    Main->btImportClick();
    auto r = testdb::OpenConnection(receiver);
    EXPECT_EQ(testdb::Rows(r, "select ID, NAME from CUSTOMERS"), std::vector<std::string>{"5|Ann"});
    EXPECT_EQ(testdb::Rows(r, "select ID, CUSTOMER_ID, AMOUNT, coalesce(NOTE, '-') from ORDERS"),
              std::vector<std::string>{"7|5|100|-"});
    EXPECT_EQ(testdb::IntValue(r, "select count(*) from DD_TMP_LOG"), 0);
    EXPECT_TRUE(Messages.empty()) << Messages.front();
}

// The same configuration entered in the windows and with quillon-cli config gives the same
// rows, keys included: the command line decides as the windows do.
TEST_F(ConfigWindowsTest, TheCommandLineConfiguresExactlyAsTheWindows) {
    // A separate schema with a view and a computed column, which the flow window must not offer.
    const std::string work = NewDatabase("flows.gdb");
    {
        auto c = testdb::OpenConnection(work);
        for (const auto& sql : testdb::kFlowSchema) testdb::Exec(c, sql);
    }
    ConnectTo(work);
    auto* ui = Main->ui.get();
    TypeRow(ui->grObjects, {"1", "Head office"});
    TypeRow(ui->grObjects, {"2", "Branch"});
    TypeRow(ui->grItems, {"Daily", "Head office", "Branch"});
    InputAnswers = {QString("Orders")};
    Main->btNewFlowClick();
    WhenOpen(FlowCfg_fm, [](TFlowCfg_fm& w) {
        TCheckListBox* tables = w.ui->Tables_lb;
        QStringList offered;
        for (int i = 0; i < tables->Count(); ++i) offered << tables->item(i)->text();
        EXPECT_EQ(offered, (QStringList{"CUSTOMERS", "JOBS", "ORDERS"}));  // no view
        // Ticks all of ORDERS and only ID and NAME of CUSTOMERS, then gives ORDERS.NOTE a lookup
        // to CUSTOMERS.CODE, matching the CLI commands below one for one.
        tables->ClickBox(ItemIndex(tables, "ORDERS"));
        tables->setCurrentRow(ItemIndex(tables, "CUSTOMERS"));
        QStringList columns;
        for (int i = 0; i < w.ui->Fields_lb->Count(); ++i) columns << w.ui->Fields_lb->item(i)->text();
        EXPECT_EQ(columns, (QStringList{"CODE", "ID", "NAME"}));  // no computed column
        w.ui->Fields_lb->ClickBox(ItemIndex(w.ui->Fields_lb, "ID"));
        w.ui->Fields_lb->ClickBox(ItemIndex(w.ui->Fields_lb, "NAME"));
        tables->setCurrentRow(ItemIndex(tables, "ORDERS"));
        w.ui->Fields_lb->setCurrentRow(ItemIndex(w.ui->Fields_lb, "NOTE"));
        QTest::keyClicks(w.ui->RefTable_ed->lineEdit(), "CUSTOMERS");
        QTest::keyClicks(w.ui->RefField_ed->lineEdit(), "CODE");
    });
    ui->itConfiguredataflow->trigger();
    WhenOpen(Conditions_fm, [](TConditions_fm& w) {
        TDataSetModel& m = *w.ui->DBGrid1->DataSetModel();
        m.InsertRow(0);
        m.SetValue(0, 0, "ORDERS");
        w.ui->edSQL->setPlainText("select * from ORDERS where NOTE <> 'x'");
        w.edSQLExit();
    });
    ui->itConditions->trigger();
    ASSERT_TRUE(Messages.empty()) << Messages.front();
    Main->btDisconnectClick();

    // A fresh configuration database that only the command line fills.
    const std::string cliConfig = NewConfigDatabase("cli-config.gdb");
    const std::vector<std::vector<std::string>> commands = {
        {"database", "add", "1", "Head office"},
        {"database", "add", "2", "Branch"},
        {"item", "add", "Daily", "--sender", "1", "--receiver", "2"},
        {"flow", "add", "Orders", "--item", "Daily"},
        {"table", "add", "Orders", "ORDERS", "--db", work},
        {"column", "add", "Orders", "CUSTOMERS", "ID,NAME", "--db", work},
        {"column", "change", "Orders", "ORDERS", "NOTE", "--lookup", "CUSTOMERS.CODE", "--db", work},
        {"condition", "set", "Daily", "ORDERS", "select * from ORDERS where NOTE <> 'x'"},
    };
    // Each command gets the "config" verb before it and the target configuration after it; the
    // first failing command stops the test with its output.
    for (auto args : commands) {
        args.insert(args.begin(), "config");
        args.insert(args.end(), {"--config", cliConfig});
        const auto r = testdb::RunProgram("", QUILLON_CLI, args);
        ASSERT_EQ(r.Exit, 0) << testing::PrintToString(args) << "\n" << r.Out;
    }
    // The fixture's configuration database, which the windows wrote to.
    auto windows = testdb::OpenConnection(Config);
    auto cli = testdb::OpenConnection(cliConfig);
    const auto rows = testdb::ConfigurationRows(windows);
    EXPECT_EQ(rows.size(), 17u);  // 2 databases, an item, a flow, its link, 2 tables, 9 columns, a condition
    // Rows are compared whole, keys included, so both routes must assign IDs in the same order.
    EXPECT_EQ(testdb::ConfigurationRows(cli), rows);
}

// A flow left behind by "Create new flow" goes with its last subscription when the operator
// says so in the real box, answered by keys; a flow another item uses stays.
TEST_F(ConfigWindowsTest, DeletingAFlowsLastUseOffersToRemoveTheFlow) {
    ConnectTo(NewWorkDatabase("work.gdb"));
    auto* ui = Main->ui.get();
    TypeRow(ui->grObjects, {"1", "Sender"});
    TypeRow(ui->grItems, {"Daily", "Sender", "Sender"});
    TypeRow(ui->grItems, {"Back", "Sender", "Sender"});
    // Item "Back" (row 1) gets the new flow "Shared".
    SelectRow(ui->grItems, 1);
    InputAnswers = {QString("Shared")};
    Main->btNewFlowClick();
    SelectRow(ui->grItems, 0);
    // With the name prompt cancelled a flow named "empty" is still created, for item "Daily".
    InputAnswers = {std::nullopt};  // Cancel: a flow named "empty"
    Main->btNewFlowClick();
    // Adds a row to Daily's flows choosing "Shared", so Shared is used by both items and "empty"
    // by Daily alone.
    TypeRow(ui->grDataFlows, {"Shared"});
    ASSERT_EQ(GridRows(ui->grDataFlows), (QStringList{"empty", "Shared"}));
    Main->show();
    // The window must be on screen for keys to reach its grids and for real boxes to come up.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Main.get()));
    Main->tm.stop();
    // Messages go to real boxes for this scope, which AnswerBox answers by keys.
    TScopedMessageHandler realBoxes(quillon::ShowMessageBox);

    ui->grDataFlows->setFocus();
    SelectRow(ui->grDataFlows, 0);
    // Y accepts the offer in the box, so "empty", used by no other item, loses its flow row too.
    AnswerBox(Qt::Key_Y);
    QTest::keyClick(ui->grDataFlows, Qt::Key_Delete, Qt::ControlModifier);
    ASSERT_EQ(BoxTexts.size(), 1);
    EXPECT_TRUE(BoxTexts[0].startsWith("Delete record?\nData flow: empty\n\nNo other replication item uses this data "
                                       "flow (0 tables).")) << BoxTexts[0].toStdString();
    EXPECT_EQ(CommittedRows("select NAME from DD_PUBLICATIONS order by ID"), std::vector<std::string>{"Shared"});
    EXPECT_EQ(GridRows(ui->grDataFlows), QStringList{"Shared"});

    // Back still uses Shared: the plain question, and OK deletes only this row.
    AnswerBox(Qt::Key_Return);
    QTest::keyClick(ui->grDataFlows, Qt::Key_Delete, Qt::ControlModifier);
    ASSERT_EQ(BoxTexts.size(), 2);
    EXPECT_EQ(BoxTexts[1], "Delete record?\nData flow: Shared");
    EXPECT_EQ(CommittedRows("select NAME from DD_PUBLICATIONS"), std::vector<std::string>{"Shared"});
    EXPECT_EQ(CommittedRows("select REP_ITEM_ID from DD_SUBSCRIPTIONS"), std::vector<std::string>{"2"});
    EXPECT_TRUE(Messages.empty()) << Messages.front();
}

// Escape closes the secondary windows, from their grids as from their other controls, and
// each opens again where the operator left it, with the columns as wide as they were left.
TEST_F(ConfigWindowsTest, EscapeClosesTheWindowsWhichOpenAgainAsTheyWereLeft) {
    ConnectTo(NewWorkDatabase("work.gdb"));
    EnterItemWithFlow();
    auto* ui = Main->ui.get();
    // Schedules the work and then Escape on the grid; the trigger blocks until that Escape closes
    // the window.
    const auto openHistory = [&](std::function<void(THistory_fm&)> work) {
        QTimer::singleShot(0, [work] {
            ASSERT_NE(History_fm, nullptr);
            work(*History_fm);
            QTest::keyClick(History_fm->ui->DBGrid1, Qt::Key_Escape);
        });
        ui->itHistory->trigger();
        EXPECT_EQ(History_fm, nullptr) << "Escape closed the window";
    };
    // The second opening must show the size and column width set in the first.
    openHistory([](THistory_fm& w) {
        w.resize(520, 430);
        w.ui->DBGrid1->setColumnWidth(0, 210);
    });
    openHistory([](THistory_fm& w) {
        EXPECT_EQ(w.size(), QSize(520, 430));
        EXPECT_EQ(w.ui->DBGrid1->columnWidth(0), 210);
    });

    // Conditions: Escape from the grid, and from the text, which keeps what was typed.
    QTimer::singleShot(0, [] {
        ASSERT_NE(Conditions_fm, nullptr);
        Conditions_fm->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Conditions_fm));
        Conditions_fm->ui->DBGrid1->setFocus();
        // Typing O into the empty grid starts a first row picking ORDERS from the list; Return in
        // whatever widget then has focus takes the choice.
        QTest::keyClick(Conditions_fm->ui->DBGrid1, Qt::Key_O);  // a first row: ORDERS from the list
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCoreApplication::processEvents();
        Conditions_fm->ui->edSQL->setFocus();
        QTest::keyClicks(Conditions_fm->ui->edSQL, "select * from ORDERS where AMOUNT > 5");
        // Escape from the text closes the window and still commits the typed condition.
        QTest::keyClick(Conditions_fm->ui->edSQL, Qt::Key_Escape);
    });
    ui->itConditions->trigger();
    EXPECT_EQ(Conditions_fm, nullptr);
    EXPECT_EQ(CommittedRows("select TABLE_NAME, COND_TEXT from DD_REPL_CONDITIONS"),
              std::vector<std::string>{"ORDERS|select * from ORDERS where AMOUNT > 5"});
    EXPECT_TRUE(Messages.empty()) << Messages.front();
}

// The conflict rules of the current item, set by keys as quillon-cli sets them.
TEST_F(ConfigWindowsTest, ConflictRulesOfTheCurrentItemAreSetByKeys) {
    ConnectTo(NewWorkDatabase("work.gdb"));
    EnterItemWithFlow();
    QStringList shown;
    QTimer::singleShot(0, [&] {
        TConflictRules_fm* w = ConflictRules_fm;
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->windowTitle(), "Conflict rules of \"Daily\"");
        w->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(w));
        // Alt mnemonics move focus; typing "ORD" and "h" picks the ORDERS table and the hold rule
        // by their first letters.
        QTest::keyClick(w, Qt::Key_T, Qt::AltModifier);  // the table list
        QTest::keyClicks(QApplication::focusWidget(), "ORD");
        QTest::keyClick(w, Qt::Key_R, Qt::AltModifier);  // the rule list
        QTest::keyClicks(QApplication::focusWidget(), "h");
        QTest::keyClick(w, Qt::Key_S, Qt::AltModifier);  // Set rule (a moment later, as a click shows)
        // Setting a rule shows in the grid a moment later, so the count is retried rather than
        // read at once.
        QTRY_COMPARE(w->ui->grRules->rowCount(), 1);
        QTest::keyClick(w, Qt::Key_T, Qt::AltModifier);
        // Home on the table list picks its first entry, every table of the item, and Home then
        // Down on the rule list picks receiver wins.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Home);  // every table of the item
        QTest::keyClick(w, Qt::Key_R, Qt::AltModifier);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Home);  // sender wins,
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);  // then receiver wins
        QTest::keyClick(w, Qt::Key_S, Qt::AltModifier);
        QTRY_COMPARE(w->ui->grRules->rowCount(), 2);
        for (int row = 0; row < w->ui->grRules->rowCount(); ++row)
            shown << w->ui->grRules->item(row, 0)->text() + "|" + w->ui->grRules->item(row, 1)->text();
        shots::SaveShot(shots::Framed(w), "conflict-rules.png");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    });
    Main->ui->itConflictRules->trigger();
    EXPECT_EQ(ConflictRules_fm, nullptr);
    // The grid lists the all-tables rule first; in the database that rule has a null TABLE_NAME,
    // shown as '-'.
    EXPECT_EQ(shown, (QStringList{"(every table of the item)|receiver wins", "ORDERS|hold for the operator"}));
    EXPECT_EQ(CommittedRows("select REPL_ITEM_ID, coalesce(TABLE_NAME, '-'), CONFLICT_RULE from DD_CONFLICT_RULES "
                            "order by TABLE_NAME"),
              (std::vector<std::string>{"1|-|receiver", "1|ORDERS|hold"}));
    EXPECT_TRUE(Messages.empty()) << Messages.front();
}

// The generators of the current item: picked or typed, added with Enter or Add, a refusal
// shown with its cause, removed with a click and Delete; each change committed at once.
TEST_F(ConfigWindowsTest, GeneratorsOfTheCurrentItemAreAddedAndRemovedByKeysAndMouse) {
    const std::string work = NewWorkDatabase("work.gdb");
    {
        auto c = testdb::OpenConnection(work);
        testdb::Exec(c, "create generator INVOICE_NO");
        testdb::Exec(c, "create generator EMP_NO");
    }
    ConnectTo(work);
    EnterItemWithFlow();
    QStringList offered, shown;
    QTimer::singleShot(0, [&] {
        TItemGenerators_fm* w = ItemGenerators_fm;
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->windowTitle(), "Generators of \"Daily\"");
        w->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(w));
        // The name box offers the database's generators sorted by name.
        for (int i = 0; i < w->ui->edName->count(); ++i) offered << w->ui->edName->itemText(i);
        QTest::keyClick(w, Qt::Key_G, Qt::AltModifier);  // the name
        // A lowercase name is accepted and added by Enter.
        QTest::keyClicks(QApplication::focusWidget(), "invoice_no");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTRY_COMPARE(w->ui->lsGenerators->count(), 1);
        // A replication generator's name is refused on Add with one message giving the cause.
        QTest::keyClicks(QApplication::focusWidget(), "dd_semaphore");
        QTest::keyClick(w, Qt::Key_A, Qt::AltModifier);  // Add: refused
        QTRY_COMPARE(Messages.size(), std::size_t{1});
        QTest::keyClick(w, Qt::Key_G, Qt::AltModifier);
        // Ctrl+A selects the text left in the name box so that "emp_no" replaces it.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(QApplication::focusWidget(), "emp_no");
        QTest::keyClick(w, Qt::Key_A, Qt::AltModifier);
        QTRY_COMPARE(w->ui->lsGenerators->count(), 2);
        QListWidget* list = w->ui->lsGenerators;
        // The list is sorted, EMP_NO before INVOICE_NO, so clicking entry 1 and pressing Delete
        // removes INVOICE_NO and leaves EMP_NO.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(1)).center());
        // The click must give the list focus before Delete reaches it.
        QTRY_COMPARE(QApplication::focusWidget(), list);
        QTest::keyClick(list, Qt::Key_Delete);
        QTRY_COMPARE(list->count(), 1);
        shown << list->item(0)->text();
        QTest::keyClick(w, Qt::Key_C, Qt::AltModifier);  // Close
    });
    Main->ui->itGenerators->trigger();
    EXPECT_EQ(ItemGenerators_fm, nullptr);
    EXPECT_EQ(offered, (QStringList{"EMP_NO", "INVOICE_NO"}));
    EXPECT_EQ(shown, QStringList{"EMP_NO"});
    ASSERT_EQ(Messages.size(), 1u);
    EXPECT_NE(Messages[0].find("\"dd_semaphore\" is one of the replication's own"), std::string::npos) << Messages[0];
    EXPECT_EQ(CommittedRows("select REPL_ITEM_ID, NAME from DD_REPL_GENERATORS"), std::vector<std::string>{"1|EMP_NO"});
}

// The status overview reads what quillon-cli status reads; Refresh reads it again.
TEST_F(ConfigWindowsTest, ReplicationStatusShowsTheItemsAndWhatNeedsTheOperator) {
    ConnectTo(NewWorkDatabase("work.gdb"));
    EnterItemWithFlow();
    QStringList health, items;
    QTimer::singleShot(0, [&] {
        TItemStatus_fm* w = ItemStatus_fm;
        ASSERT_NE(w, nullptr);
        w->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(w));
        // First health reading, taken while database 1 is not yet prepared.
        health << w->ui->lbHealth->text();
        // Prepared meanwhile (as another program might): Refresh shows it.
        SelectRow(Main->ui->grObjects, 0);
        Main->Replicator1.PrepareDatabase(1, 1);
        QTest::keyClick(w, Qt::Key_F, Qt::AltModifier);
        QTRY_COMPARE(w->ui->grItems->rowCount(), 1);
        health << w->ui->lbHealth->text();
        for (int c = 0; c < w->ui->grItems->columnCount(); ++c) items << w->ui->grItems->item(0, c)->text();
        EXPECT_TRUE(w->ui->edReport->toPlainText().contains("Daily")) << w->ui->edReport->toPlainText().toStdString();
        shots::SaveShot(shots::Framed(w), "replication-status.png");
        QTest::keyClick(w->ui->grItems, Qt::Key_Escape);
    });
    Main->ui->itStatus->trigger();
    EXPECT_EQ(ItemStatus_fm, nullptr);
    ASSERT_EQ(health.size(), 2);
    EXPECT_TRUE(health[0].startsWith("Needs the operator: database ") && health[0].contains("is not prepared"))
        << health[0].toStdString();
    EXPECT_EQ(health[1], "Healthy: nothing needs the operator.");
    EXPECT_EQ(items, (QStringList{"1 Daily", "1 \u2192 2", "never", "", "0", "", "", ""}));
}

// At a receiver each item shows what it brought here (operations waiting, failed and in
// conflict, counted by their sender) beside the export facts of the item it sends.
TEST_F(ConfigWindowsTest, ReplicationStatusGivesEachItemWhatWaitsFailedOrConflictedHere) {
    const std::string work = NewWorkDatabase("work.gdb"), branch = NewWorkDatabase("branch.gdb");
    // Both sides prepared for item 1; a second item "Back" sends from the receiver to the sender.
    PrepareCustomers(work, {}, branch, {});
    TypeRow(Main->ui->grItems, {"Back", "Receiver", "Sender"});
    {
        auto c = testdb::OpenConnection(branch);
        // Rows as the receiver would hold them: three loaded operations (one with sender 0, one
        // failed with its error) and two conflicts, one held and one won by the sender.
        for (const char* sql : {
                 "insert into DD_TMP_LOG (ID, TABLE_NAME, OPER, DD_REPL_DB, DD_REPL_KEY, SENDER_DB) "
                 "values (7, 'CUSTOMERS', 'I', 1, 7, 1)",
                 "insert into DD_TMP_LOG (ID, TABLE_NAME, OPER, DD_REPL_DB, DD_REPL_KEY, SENDER_DB) "
                 "values (8, 'CUSTOMERS', 'I', 1, 8, 0)",  // loaded before senders were recorded
                 "insert into DD_TMP_LOG (ID, TABLE_NAME, OPER, DD_REPL_DB, DD_REPL_KEY, SENDER_DB, NOT_COMPLETE, "
                 "ERR_MESSAGE) values (9, 'CUSTOMERS', 'U', 1, 9, 1, 1, 'violation of PRIMARY or UNIQUE KEY')",
                 "insert into DD_CONFLICTS (ID, SENDER_DB, LOG_ID, DD_REPL_DB, DD_REPL_KEY, TABLE_NAME, OPER, KIND, "
                 "RULE_NAME, OUTCOME) values (1, 1, 5, 1, 5, 'CUSTOMERS', 'U', 'CHANGED', 'hold', 'HELD')",
                 "insert into DD_CONFLICTS (ID, SENDER_DB, LOG_ID, DD_REPL_DB, DD_REPL_KEY, TABLE_NAME, OPER, KIND, "
                 "RULE_NAME, OUTCOME) values (2, 1, 6, 1, 6, 'CUSTOMERS', 'U', 'CHANGED', 'sender', 'SENDER_WON')",
             })
            testdb::Exec(c, sql);
    }
    // The window opens at the branch, the receiver of "Daily".
    ConnectTo(branch);
    QList<QStringList> items;
    QString report;
    QTimer::singleShot(0, [&] {
        TItemStatus_fm* w = ItemStatus_fm;
        ASSERT_NE(w, nullptr);
        w->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(w));
        for (int row = 0; row < w->ui->grItems->rowCount(); ++row) {
            QStringList cells;
            for (int c = 0; c < w->ui->grItems->columnCount(); ++c) cells << w->ui->grItems->item(row, c)->text();
            items << cells;
        }
        report = w->ui->edReport->toPlainText();
        shots::SaveShot(shots::Framed(w), "replication-status-receiver.png");
        QTest::mouseClick(w->ui->btClose, Qt::LeftButton);
    });
    Main->ui->itStatus->trigger();
    EXPECT_EQ(ItemStatus_fm, nullptr);
    ASSERT_EQ(items.size(), 2);
    // Daily counts 2 waiting, 1 failed and 2 conflicts with 1 held, while Back, sent from here,
    // shows only its export facts.
    EXPECT_EQ(items[0], (QStringList{"1 Daily", "1 \u2192 2", "never", "", "", "2", "1", "2 (1 held)"}));
    EXPECT_EQ(items[1], (QStringList{"2 Back", "2 \u2192 1", "never", "", "0", "", "", ""}));
    EXPECT_TRUE(report.contains("item 1 \"Daily\" (database 1 to 2): never exported; sent from database 1, not from "
                                "here; here 2 waiting, 1 failed, 2 conflict(s) (1 held)"))
        << report.toStdString();
    EXPECT_TRUE(Messages.empty()) << Messages.front();
}

// F1 in each of these windows, and in the operations log, opens the guide at its own section.
TEST_F(ConfigWindowsTest, HelpKeyOpensTheSectionOfEachWindow) {
    ConnectTo(NewWorkDatabase("work.gdb"));
    EnterItemWithFlow();
    QStringList opened;
    // The opener records the file names instead of opening a browser; the guard puts back the
    // default opener and help file even when a check fails.
    quillon::SetUrlOpener([&](const QUrl& url) {
        opened << url.fileName();
        return true;
    });
    quillon::SetHelpFile(QUILLON_HELP_GUIDE);
    const auto restore = qScopeGuard([] {
        quillon::SetUrlOpener(nullptr);
        quillon::SetHelpFile(QString());
    });
    auto* ui = Main->ui.get();
    const struct {
        QAction* action;
        std::function<QWidget*()> window;
    } windows[] = {
        {ui->itCompare, [] { return static_cast<QWidget*>(Compare_fm); }},
        {ui->itSeed, [] { return static_cast<QWidget*>(Seed_fm); }},
        {ui->itConflictRules, [] { return static_cast<QWidget*>(ConflictRules_fm); }},
        {ui->itStatus, [] { return static_cast<QWidget*>(ItemStatus_fm); }},
    };
    for (const auto& w : windows) {
        // Each window is scheduled before its action blocks; F1 goes to the focused widget, and
        // the guard closes the window even when an assertion leaves the lambda early.
        QTimer::singleShot(0, [&] {
            // QPointer becomes null if the window is deleted, so the guard never closes a gone
            // window.
            QPointer<QWidget> window = w.window();
            const auto closeAlways = qScopeGuard([&] { if (window) window->close(); });
            ASSERT_NE(window, nullptr);
            window->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(window));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_F1);
        });
        w.action->trigger();
    }
    Main->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Main.get()));
    Main->tm.stop();
    Main->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Main.get()));
    auto* log = Main->findChild<TOperationsLog*>();
    ASSERT_NE(log, nullptr);
    // F1 from the operations log and then from the databases grid adds the last two entries, after
    // the four windows' sections in the order opened.
    for (QWidget* focus : {static_cast<QWidget*>(log), static_cast<QWidget*>(ui->grObjects)}) {
        focus->setFocus();
        QTest::keyClick(focus, Qt::Key_F1);
    }
    EXPECT_EQ(opened, (QStringList{"context-6.html", "context-7.html", "context-8.html", "context-9.html",
                                   "context-10.html", "context-2.html"}));
    EXPECT_TRUE(Messages.empty()) << Messages.front();
}

// Compare with receiver counts each kind of difference and what has not arrived, and writes
// the repair file only where no other kind of file would be replaced.
TEST_F(ConfigWindowsTest, CompareWithReceiverCountsDifferencesAndWritesTheRepairFile) {
    const std::string work = NewWorkDatabase("work.gdb"), branch = NewWorkDatabase("branch.gdb");
    // CUSTOMERS: 1 equal on both sides, 2 different, 3 only at the sender, 4 only at the receiver;
    // the update to 3 after preparing is the one operation not yet exported.
    PrepareCustomers(work, {{1, "Ann"}, {2, "Bob"}, {3, "Cy"}}, branch, {{1, "Ann"}, {2, "Bobby"}, {4, "Dee"}});
    {
        auto c = testdb::OpenConnection(work);
        testdb::Exec(c, "update CUSTOMERS set NAME = 'Cyd' where ID = 3");  // not yet exported
    }
    const std::string repair = (Dir / "repair.swp").string();
    // The first save answer names the work database and is refused, the second names the repair
    // file; each answer is consumed once.
    std::deque<std::string> chosen = {work, repair};  // a database first: refused
    quillon::TScopedDialogAnswers files(
        [&](const quillon::TOpenFileRequest& request) {
            EXPECT_TRUE(request.Save);
            const std::string file = chosen.front();
            chosen.pop_front();
            return std::optional<QString>(QString::fromStdString(file));
        },
        nullptr);
    TScopedMessageHandler realBoxes(quillon::ShowMessageBox);
    QStringList rows, result;
    QTimer::singleShot(0, [&] {
        TCompare_fm* w = Compare_fm;
        ASSERT_NE(w, nullptr);
        // A failed check inside still closes the window, so that the test ends.
        const auto closeAlways = qScopeGuard([w = QPointer<QDialog>(w)] { if (w) w->close(); });
        EXPECT_EQ(w->windowTitle(), "Compare \"Daily\" with its receiver");
        w->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(w));
        // Compare pressed with no receiver named shows one box, answered by Return.
        AnswerBox(Qt::Key_Return);
        QTest::keyClick(w, Qt::Key_C, Qt::AltModifier);  // no receiver named yet
        QTRY_COMPARE(BoxTexts.size(), 1);
        w->activateWindow();  // back from the box
        ASSERT_TRUE(QTest::qWaitForWindowActive(w));
        QTest::keyClicks(w->ui->edReceiver, QString::fromStdString(branch));
        QTest::keyClick(w, Qt::Key_C, Qt::AltModifier);
        // One row for CUSTOMERS and one for the total.
        QTRY_COMPARE(w->ui->grTables->rowCount(), 2);
        for (int row = 0; row < 2; ++row) {
            QStringList cells;
            for (int c = 0; c < w->ui->grTables->columnCount(); ++c) cells << w->ui->grTables->item(row, c)->text();
            rows << cells.join('|');
        }
        result << w->ui->lbResult->text();
        // This box is the refusal of the database path; the dialog is then asked again and gets
        // the repair file.
        AnswerBox(Qt::Key_Return);
        QTest::mouseClick(w->ui->btRepair, Qt::LeftButton);
        // The three differing rows give 3 repair operations, and a .sha256 file is written beside
        // the repair file.
        QTRY_VERIFY(w->ui->lbResult->text().contains("Repair file"));
        result << w->ui->lbResult->text();
        QTest::qWait(50);  // laid out again for the texts shown
        shots::SaveShot(shots::Framed(w), "compare.png");
        QTest::keyClick(w->ui->grTables, Qt::Key_Escape);
    });
    Main->ui->itCompare->trigger();
    EXPECT_EQ(Compare_fm, nullptr);
    EXPECT_EQ(rows, (QStringList{"CUSTOMERS|1|1|1|1|0|1|0", "Total|1|1|1|1|0|1|0"}));
    ASSERT_EQ(BoxTexts.size(), 2);
    EXPECT_EQ(BoxTexts[0], "Name the receiver's database first.");
    EXPECT_TRUE(BoxTexts[1].contains("is a Firebird database")) << BoxTexts[1].toStdString();
    ASSERT_EQ(result.size(), 2);
    EXPECT_TRUE(result[0].startsWith("Different:") && result[0].contains("1 operation(s) not yet exported"))
        << result[0].toStdString();
    EXPECT_TRUE(result[1].contains("Repair file " + QString::fromStdString(repair) + " written (3 operation(s))"))
        << result[1].toStdString();
    EXPECT_TRUE(std::filesystem::exists(repair + ".sha256"));
    EXPECT_TRUE(Messages.empty()) << Messages.front();
}

// Seed receiver writes the snapshot of the ticked tables, never over another kind of file.
TEST_F(ConfigWindowsTest, SeedReceiverWritesTheSnapshotOfTheItem) {
    const std::string work = NewWorkDatabase("work.gdb"), branch = NewWorkDatabase("branch.gdb");
    PrepareCustomers(work, {{1, "Ann"}, {2, "Bob"}, {3, "Cy"}}, branch, {});
    const std::string notes = (Dir / "notes.txt").string(), seed = (Dir / "seed.swp").string();
    { std::ofstream(notes) << "keep me\n"; }
    // The notes file is offered first and refused, and its text must stay as written; seed.swp is
    // offered second.
    std::deque<std::string> chosen = {notes, seed};
    quillon::TScopedDialogAnswers files(
        [&](const quillon::TOpenFileRequest& request) {
            EXPECT_TRUE(request.Save);
            // Any further request is answered as cancelled.
            if (chosen.empty()) return std::optional<QString>();
            const std::string file = chosen.front();
            chosen.pop_front();
            return std::optional<QString>(QString::fromStdString(file));
        },
        nullptr);
    TScopedMessageHandler realBoxes(quillon::ShowMessageBox);
    QString tables, result;
    QTimer::singleShot(0, [&] {
        TSeed_fm* w = Seed_fm;
        ASSERT_NE(w, nullptr);
        // A failed check inside still closes the window, so that the test ends.
        const auto closeAlways = qScopeGuard([w = QPointer<QDialog>(w)] { if (w) w->close(); });
        EXPECT_EQ(w->windowTitle(), "Seed the receiver of \"Daily\"");
        w->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(w));
        // CUSTOMERS is the item's only table and starts ticked.
        tables = w->ui->lsTables->item(0)->text() + (w->ui->lsTables->Checked(0) ? " ticked" : "");
        QTest::keyClick(w, Qt::Key_T, Qt::AltModifier);
        // Space unticks it, so Write shows "Tick at least one table."
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);  // no table left
        AnswerBox(Qt::Key_Return);
        QTest::keyClick(w, Qt::Key_W, Qt::AltModifier);
        QTRY_COMPARE(BoxTexts.size(), 1);
        // Ticks the table again before the real write.
        QTest::keyClick(w->ui->lsTables, Qt::Key_Space);
        AnswerBox(Qt::Key_Return);  // the notes are refused, then seed.swp is taken
        QTest::mouseClick(w->ui->btWrite, Qt::LeftButton);
        QTRY_VERIFY(!w->ui->lbResult->text().isEmpty());
        result = w->ui->lbResult->text();
        QTest::qWait(50);
        shots::SaveShot(shots::Framed(w), "seed.png");
        QTest::keyClick(w->ui->lsTables, Qt::Key_Escape);
    });
    Main->ui->itSeed->trigger();
    EXPECT_EQ(Seed_fm, nullptr);
    EXPECT_EQ(tables, "CUSTOMERS ticked");
    ASSERT_EQ(BoxTexts.size(), 2);
    EXPECT_EQ(BoxTexts[0], "Tick at least one table.");
    EXPECT_TRUE(BoxTexts[1].contains("holds something other than a log-transport file")) << BoxTexts[1].toStdString();
    // The snapshot covers the three sender rows, and a .sha256 file is written beside seed.swp.
    EXPECT_TRUE(result.startsWith("Log-transport file: " + QString::fromStdString(seed) +
                                  "\nSnapshot of item 1: 3 row(s); the item's exports continue after operation "))
        << result.toStdString();
    EXPECT_TRUE(std::filesystem::exists(seed + ".sha256"));
    std::ifstream kept(notes);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "keep me\n");
    EXPECT_TRUE(Messages.empty()) << Messages.front();
}

}  // namespace
