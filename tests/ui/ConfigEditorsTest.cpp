/*
 * Drives the configuration windows over the fixture's databases: the export history window, the
 * replication conditions window and the data flows window. Each test adds configuration rows
 * through Cfg, opens a window with the fixture's databases and a function that returns the current
 * item, and reopens the window's query for one item id. It then acts through the grid model or
 * simulated keys, and checks what a second connection sees committed and which message boxes the
 * fixture recorded. Windows created with new are closed, and their deferred deletes are flushed
 * before the test ends.
 */
#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "tests/ui/ConfigWindowFixture.h"
#include "ui/Conditions.h"
#include "ui/DBGrid.h"
#include "ui/DataSetDefs.h"
#include "ui/DataSetModel.h"
#include "ui/FlowCfg.h"
#include "ui/History.h"
#include "ui/MainDataSets.h"
#include "ui/Publications.h"
#include "ui_Conditions.h"
#include "ui_History.h"
#include "ui_Publications.h"

namespace {

class ConfigEditorsTest : public ConfigWindowTest {
protected:
    void SetUp() override {
        ConfigWindowTest::SetUp();
        // A second item, sending from 2 to 1, so the tests can show that each window keeps to one
        // item's rows.
        Cfg("insert into DD_REPL_ITEMS (ID, DESCR, PUBLISHER_ID, SUBSCRIBER_ID) values (2, 'Back', 2, 1)");
    }
    // The current item of the main window, as the windows read it when they post.
    TFIBVariant currentItem = std::int64_t{1};
    // Returns a function rather than the value, so a test that changes currentItem later has the
    // window read the new value when it posts.
    std::function<TFIBVariant()> CurrentItem() {
        return [this] { return currentItem; };
    }
    static TDataSetModel* Model(TDBGrid* grid) { return grid->DataSetModel(); }
    static void Focus(QWidget* window, QWidget* widget) {
        window->show();
        window->activateWindow();
        // ASSERT in a void helper leaves only this helper; the calling test goes on.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        widget->setFocus();
        // Lets the focus change deliver its events before the test types.
        QCoreApplication::processEvents();
    }
};

TEST_F(ConfigEditorsTest, HistoryShowsTheItemsExportsAndARowAddedByHandBelongsToIt) {
    Cfg("insert into DD_REPL_HISTORY (ID, BEG_LOG_ID, END_LOG_ID, REPL_DATE, REPL_ITEM_ID) "
        "values (1, 1, 9, '2026-12-01 10:00:00', 2)");
    // The generator at 41 gives the next history row ID 42, which the expected rows below check.
    Cfg("set generator GEN_DD_REPL_HISTORY_KOD to 41");
    THistory_fm w(Dbs(), CurrentItem());
    EXPECT_EQ(w.windowTitle(), "Export history");
    quillon::ReopenWithParam(w.History_qr, "ItemsId", std::int64_t{1});
    TDataSetModel* model = Model(w.ui->DBGrid1);
    EXPECT_EQ(model->rowCount(), 0);  // item 1 was never exported
    EXPECT_EQ(model->headerData(0, Qt::Horizontal).toString(), "Export time");
    EXPECT_EQ(model->headerData(2, Qt::Horizontal).toString(), "Finish operation Id");

    // A row added by hand takes item 1 from CurrentItem and its ID from the generator when
    // LeaveRow posts it.
    model->InsertRow(0);
    model->SetValue(0, 0, "2026-12-11 14:05:09");
    model->SetValue(0, 1, "10");
    model->SetValue(0, 2, "20");
    model->LeaveRow();
    EXPECT_EQ(CommittedRows("select ID || ':' || REPL_ITEM_ID || ':' || BEG_LOG_ID || '-' || END_LOG_ID "
                            "from DD_REPL_HISTORY order by ID"),
              (std::vector<std::string>{"1:2:1-9", "42:1:10-20"}));

    // Another item's history: its own rows, sorted by time.
    Cfg("insert into DD_REPL_HISTORY (ID, BEG_LOG_ID, END_LOG_ID, REPL_DATE, REPL_ITEM_ID) "
        "values (2, 10, 12, '2026-11-01 10:00:00', 2)");
    quillon::ReopenWithParam(w.History_qr, "ItemsId", std::int64_t{2});
    // Item 2 now has exports 1-9 and 10-12; the one with the earlier export time comes first, so
    // row 0 ends at 12.
    ASSERT_EQ(model->rowCount(), 2);
    EXPECT_EQ(model->data(model->index(0, 2)).toString(), "12");
    // No message box was raised at any step.
    EXPECT_TRUE(boxes.empty());
}

TEST_F(ConfigEditorsTest, ConditionsKeepTheirTextPerRowAndTakeTheTableFromTheWorkDatabase) {
    Cfg("insert into DD_REPL_CONDITIONS (ID, REPL_ITEMS_ID, TABLE_NAME, COND_TEXT) "
        "values (1, 1, 'ORDERS', 'select * from ORDERS where AMOUNT > 10')");
    Cfg("insert into DD_REPL_CONDITIONS (ID, REPL_ITEMS_ID, TABLE_NAME, COND_TEXT) values (2, 2, 'SINGLE', 'x')");
    // The next condition gets ID 3, which the query on ID > 2 picks out below.
    Cfg("set generator GEN_DD_REPL_CONDITIONS_KOD to 2");
    auto* w = new TConditions_fm(Dbs(), CurrentItem());
    quillon::ReopenWithParam(w->Conditions_qr, "ItemsId", std::int64_t{1});
    TDataSetModel* model = Model(w->ui->DBGrid1);
    ASSERT_EQ(model->rowCount(), 1);
    EXPECT_EQ(model->data(model->index(0, 0)).toString(), "ORDERS");
    EXPECT_EQ(w->ui->edSQL->toPlainText(), "select * from ORDERS where AMOUNT > 10");
    // The table list: the work database's relations, trimmed, Cyrillic as letters.
    EXPECT_EQ(model->LookupItems(0),
              (QStringList{"CUSTOMERS", "ORDERS", "SINGLE", QString::fromUtf8("КЛИЕНТ")}));

    // A text typed and left is saved; the next row shows its own text.
    Focus(w, w->ui->edSQL);
    w->ui->edSQL->selectAll();
    QTest::keyClicks(w->ui->edSQL, "select * from ORDERS where AMOUNT > 99");
    // Moving focus from the text box to the grid is what saves the typed text.
    w->ui->DBGrid1->setFocus();
    EXPECT_EQ(CommittedRows("select COND_TEXT from DD_REPL_CONDITIONS where ID = 1"),
              std::vector<std::string>{"select * from ORDERS where AMOUNT > 99"});
    model->InsertRow(1);
    // The new row shows an empty text box, not the text of the row before it.
    EXPECT_EQ(w->ui->edSQL->toPlainText(), "");
    model->SetValue(1, 0, "CUSTOMERS");  // chosen from the drop-down list
    w->ui->edSQL->setFocus();
    QTest::keyClicks(w->ui->edSQL, "not even sql");  // stored; the export reports it
    w->ui->DBGrid1->setFocus();
    EXPECT_EQ(CommittedRows("select REPL_ITEMS_ID || ':' || TABLE_NAME || ':' || COND_TEXT from DD_REPL_CONDITIONS "
                            "where ID > 2"),
              std::vector<std::string>{"1:CUSTOMERS:not even sql"});
    // Back on the first row, its own saved text is shown again.
    w->Conditions_qr.MoveTo(0);
    EXPECT_EQ(w->ui->edSQL->toPlainText(), "select * from ORDERS where AMOUNT > 99");

    // A row without a table is refused and shown; it stays to be mended.
    model->InsertRow(2);
    w->ui->edSQL->setFocus();
    QTest::keyClicks(w->ui->edSQL, "select 1 from rdb$database");
    w->ui->DBGrid1->setFocus();
    // Posting a row with no TABLE_NAME raises one box naming that column; the fixture's handler
    // records it and answers Cancel.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].Text.find("TABLE_NAME"), std::string::npos) << boxes[0].Text;
    // The row stays in insert mode, and the database still holds only the three earlier
    // conditions.
    EXPECT_EQ(w->Conditions_qr.State(), TDataSetState::dsInsert);
    EXPECT_EQ(CfgInt("select count(*) from DD_REPL_CONDITIONS"), 3);
    // The pending row is cancelled before the window is closed.
    model->CancelRow();
    w->close();
    // Closing the window clears its global pointer.
    EXPECT_EQ(Conditions_fm, nullptr);
    // Flushes deferred deletes so the window is destroyed inside the test, before the fixture
    // closes the connections.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The replication's own log tables take no condition: the list offers the user's tables only.
TEST_F(ConfigEditorsTest, ConditionsOfAPreparedDatabaseOfferOnlyTheUsersTables) {
    DropCyrillicTable();
    PrepareWork();
    // Preparation adds eight DD_ tables to the work database; none of them may appear in the list
    // below.
    ASSERT_EQ(testdb::IntValue(work, "select count(*) from RDB$RELATIONS where RDB$RELATION_NAME starting with 'DD_'"), 8);
    auto* w = new TConditions_fm(Dbs(), CurrentItem());
    quillon::ReopenWithParam(w->Conditions_qr, "ItemsId", std::int64_t{1});
    // Only the user's three tables remain, the one with the Cyrillic name having been dropped.
    EXPECT_EQ(Model(w->ui->DBGrid1)->LookupItems(0), (QStringList{"CUSTOMERS", "ORDERS", "SINGLE"}));
    w->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(ConfigEditorsTest, ConditionTypedIntoAnEmptyListSavesNothingAndTextLeftByClosingIsKept) {
    Cfg("insert into DD_REPL_CONDITIONS (ID, REPL_ITEMS_ID, TABLE_NAME, COND_TEXT) values (1, 2, 'SINGLE', 'x')");
    {
        auto* w = new TConditions_fm(Dbs(), CurrentItem());
        quillon::ReopenWithParam(w->Conditions_qr, "ItemsId", std::int64_t{1});
        w->show();
        w->ui->edSQL->setPlainText("lost");
        // Item 1 has no condition, so text left in the box of an empty list creates no row: the
        // count below stays at 1.
        w->edSQLExit();
        w->close();
    }
    EXPECT_EQ(CfgInt("select count(*) from DD_REPL_CONDITIONS"), 1);
    auto* w = new TConditions_fm(Dbs(), CurrentItem());
    quillon::ReopenWithParam(w->Conditions_qr, "ItemsId", std::int64_t{2});
    w->show();
    w->ui->edSQL->setPlainText("select * from SINGLE where ID = 1");
    // Closing straight from the text box, without leaving it first, still saves the text into item
    // 2's row.
    w->close();  // straight from the text box
    EXPECT_EQ(CommittedRows("select COND_TEXT from DD_REPL_CONDITIONS"),
              std::vector<std::string>{"select * from SINGLE where ID = 1"});
    EXPECT_TRUE(boxes.empty());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(ConfigEditorsTest, DataFlowsWindowPostsARenameOnClosingAndConfiguresTheCurrentFlow) {
    TEnhIBDataSet objects, items, subscriptions, flows;
    // Sets up the main window's four data sets on the configuration connection; the Data flows
    // window works on flows.
    quillon::DefineMainDataSets({objects, items, subscriptions, flows}, *config.db, *config.tr);
    Cfg("insert into DD_PUBLICATIONS (ID, NAME) values (2, 'Second')");
    flows.Open();
    int closed = 0;
    auto* w = new TPublications_fm(flows, Dbs());
    w->OnClosed = [&] { ++closed; };
    w->show();
    EXPECT_EQ(w->windowTitle(), "Data flows");
    EXPECT_EQ(w->ui->btConfigure->text(), "&Configure");
    TDataSetModel* model = Model(w->ui->DBGrid1);
    ASSERT_EQ(model->rowCount(), 2);
    EXPECT_EQ(model->headerData(0, Qt::Horizontal).toString(), "Name");

    // Configure opens the flow configuration window for the grid's current row.
    w->ui->DBGrid1->setCurrentIndex(model->index(1, 0));
    int tag = 0;
    QString caption;
    // The timer fires only once an event loop runs; click() runs one while the flow window is
    // open, so the lambda reads that window and closes it before click returns.
    QTimer::singleShot(0, [&] {
        tag = FlowCfg_fm->Tag;
        caption = FlowCfg_fm->windowTitle();
        FlowCfg_fm->close();
    });
    w->ui->btConfigure->click();
    // Tag carries the flow's ID, 2 for the grid's second row.
    EXPECT_EQ(tag, 2);
    EXPECT_EQ(caption, "\"Second\" data flow");

    // A name typed and not yet posted is posted when the window closes.
    model->SetValue(0, 0, "Renamed");
    w->close();
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(Publications_fm, nullptr);
    EXPECT_EQ(CfgRows("select NAME from DD_PUBLICATIONS where ID = 1"), std::vector<std::string>{"Renamed"});
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace
