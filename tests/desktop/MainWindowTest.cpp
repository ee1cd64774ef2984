// The main window: its layout, the configuration grids over the configuration database,
// pending edits, and the operations' guards.
#include <gtest/gtest.h>

#include <QMenuBar>
#include <QPushButton>
#include <QTest>

#include "fib/CodePage1251.h"
#include "tests/desktop/MainWindowFixture.h"
#include "tests/desktop/Screenshots.h"
#include "ui/OperationLock.h"
#include "ui/StatusBar.h"
#include "ui/ViewLog.h"

namespace {

// A caption without its mnemonic marker.
QString Plain(QString text) { return text.remove('&'); }

// Renders a menu as one line: the title, a colon, then the item captions joined by commas, with
// "-" for each separator and the '&' markers dropped. For example, the File menu becomes "File:
// Connect,Disconnect,-,Exit".
QString MenuText(QMenu* menu) {
    QStringList items;
    for (QAction* a : menu->actions()) items << (a->isSeparator() ? "-" : Plain(a->text()));
    return Plain(menu->title()) + ": " + items.join(',');
}

// Converts a UTF-8 literal to Windows-1251 bytes. CommittedRows returns what the database holds,
// so the Cyrillic rows it is compared with must be in that code page too.
std::string W(const char* utf8) { return fib::Utf8ToWin1251(utf8); }

}  // namespace

// Checks the static face of the main window: label captions, all four menus, each button's caption
// and hint, where the controls sit relative to one another, and the grid column titles once
// connected.
TEST_F(MainWindowTest, LayoutHasEveryControlCaptionAndHint) {
    const auto* ui = Main->ui.get();
    EXPECT_EQ(Plain(ui->lbDatabases->text()), "Databases list");
    EXPECT_EQ(Plain(ui->lbItems->text()), "Replication items");
    EXPECT_EQ(Plain(ui->lbSettings->text()), " Settings");
    QStringList menus;
    // The menus are joined by newlines into one string, so a single mismatch prints the whole menu
    // bar in the failure.
    for (QMenu* m : {ui->mnFile, ui->mnView, ui->mnOperations, ui->mnHelp}) menus << MenuText(m);
    EXPECT_EQ(menus.join('\n').toStdString(),
              "File: Connect,Disconnect,-,Exit\n"
              "View: Data flows,Conditions,Export history,Import result,Conflict rules,Generators of the item,"
              "Replication status,Compare with receiver...,Seed receiver...,-,Configure data flow,Create new flow,-,"
              "Operations log\n"
              "Operations: Prepare database,Unprepare database,-,Export data,Import data,-,Transport file...\n"
              "Help: About,Overview");
    // Captions are compared without their mnemonic marker, and hints exactly as set.
    const struct {
        QPushButton* Button;
        const char* Caption;
        const char* Hint;
    } buttons[] = {
        {ui->btPrepare, "Prepare database", "Prepare database for replication"},
        {ui->btUnprepare, "Unprepare database", "Unprepare database"},
        {ui->btExport, "Export data", "Export data"},
        {ui->btImport, "Import data", "Import data"},
        {ui->btSetCond, "Set conditions", "Set replication conditions"},
        {ui->btHistory, "View export history", "View export history"},
        {ui->btViewImportRes, "View import result", "View import result"},
        {ui->btNewFlow, "Create new flow", "Create new flow"},
        {ui->btConfigure, "Configure current flow", "Configure current flow"},
        {ui->btPublications, "View all flows", "View all flows"},
    };
    for (const auto& b : buttons) {
        EXPECT_EQ(Plain(b.Button->text()), b.Caption);
        EXPECT_EQ(b.Button->toolTip(), b.Hint);
    }

    // Grouping: databases on the left, the item buttons beside the items, the flow buttons
    // beside the data flows, under " Settings".
    Main->show();
    // Positions are read only after the window is exposed, so that its layout has placed the
    // widgets.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Main.get()));
    Main->tm.stop();
    // Maps a widget's top-left corner into the main window's coordinates, so widgets inside
    // different containers can be compared on one axis.
    auto at = [&](QWidget* w) { return w->mapTo(Main.get(), QPoint(0, 0)); };
    // A smaller x means further left and a smaller y means higher up; the checks that follow chain
    // these into a left column, a right column and a settings area below.
    EXPECT_LT(at(ui->grObjects).x(), at(ui->grItems).x());
    EXPECT_LT(at(ui->grObjects).y(), at(ui->btPrepare).y());
    EXPECT_LT(at(ui->btPrepare).y(), at(ui->btUnprepare).y());
    EXPECT_GT(at(ui->btExport).x(), at(ui->grItems).x());
    EXPECT_LT(at(ui->btExport).y(), at(ui->btImport).y());
    EXPECT_LT(at(ui->btImport).y(), at(ui->btSetCond).y());
    EXPECT_LT(at(ui->btSetCond).y(), at(ui->btHistory).y());
    EXPECT_LT(at(ui->btHistory).y(), at(ui->btViewImportRes).y());
    EXPECT_LT(at(ui->grItems).y(), at(ui->lbSettings).y());
    EXPECT_LT(at(ui->lbSettings).y(), at(ui->grDataFlows).y());
    EXPECT_GT(at(ui->btNewFlow).x(), at(ui->grDataFlows).x());
    EXPECT_LT(at(ui->btNewFlow).y(), at(ui->btConfigure).y());
    EXPECT_LT(at(ui->btConfigure).y(), at(ui->btPublications).y());

    // Column titles are read after connecting, when each grid has a dataset model behind it.
    ConnectTo(NewDatabase("work.gdb"));
    QStringList titles;
    for (TDBGrid* grid : {ui->grObjects, ui->grItems, ui->grDataFlows})
        for (int c = 0; c < Model(grid).columnCount(); ++c)
            titles << Model(grid).headerData(c, Qt::Horizontal).toString();
    // The titles run in grid order: two for the databases, three for the items, one for the data
    // flows.
    EXPECT_EQ(titles.join(',').toStdString(), "Id,Name,Name,Sender,Receiver,Data flow");
}

// Every operation, whether started by its button or by its menu item, must stay inert while no
// database is connected.
TEST_F(MainWindowTest, WithNothingConnectedEveryOperationDoesNothing) {
    // Answers are queued so that an operation reaching its input box would get a reply rather than
    // wait; Asked staying empty then proves that no box was asked for.
    InputAnswers = {QString("0"), QString("flow")};
    const auto* ui = Main->ui.get();
    for (QPushButton* b : {ui->btPrepare, ui->btUnprepare, ui->btExport, ui->btImport, ui->btNewFlow,
                           ui->btViewImportRes})
        b->click();
    for (QAction* a : {ui->Preparedatabase1, ui->Uppreparedatabase1, ui->Exportdata1, ui->Importdata1,
                       ui->itNewFlow, ui->Importresult1})
        a->trigger();
    EXPECT_TRUE(Asked.empty()) << "no input box";
    EXPECT_TRUE(Messages.empty()) << Messages.front();
    EXPECT_EQ(Main->sbBot->PanelText(0), "");
    EXPECT_EQ(ViewLog_fm, nullptr);
    // The objects query stays closed, so nothing opened a dataset behind the operator's back.
    EXPECT_FALSE(Main->qrObjects.Active());
}

// Rows typed into the three configuration grids must reach the configuration database committed,
// with item keys taken from a generator.
TEST_F(MainWindowTest, EnteredConfigurationIsCommittedWithGeneratorKeys) {
    ConnectTo(NewDatabase("work.gdb"));
    auto* ui = Main->ui.get();
    // The flows grid follows the current item, so it is empty while there are no items.
    EXPECT_TRUE(GridRows(ui->grDataFlows).isEmpty()) << "no items: no data flows";

    // A Cyrillic name checks that text survives the round trip through the database's code page.
    TypeRow(ui->grObjects, {"1", QString::fromUtf8("Центр")});
    TypeRow(ui->grObjects, {"2", "Branch"});
    // The item: its name typed, sender and receiver picked from the database names.
    TypeRow(ui->grItems, {"Daily", "Branch", QString::fromUtf8("Центр")});
    TypeRow(ui->grItems, {"Back", QString::fromUtf8("Центр"), "Branch"});
    // Each row is read through a separate connection, so it shows up only if leaving the row
    // committed it.
    EXPECT_EQ(CommittedRows("select ID, NAME from DD_OBJECTS order by ID"),
              (std::vector<std::string>{W("1|Центр"), "2|Branch"}));
    EXPECT_EQ(CommittedRows("select ID, DESCR, PUBLISHER_ID, SUBSCRIBER_ID from DD_REPL_ITEMS order by ID"),
              (std::vector<std::string>{"1|Daily|2|1", "2|Back|1|2"}))
        << "keys from GEN_DD_REPL_ITEMS_KOD";
    // The grid shows names where the table holds IDs.
    EXPECT_EQ(GridRows(ui->grItems).join(';'), QString::fromUtf8("Daily|Branch|Центр;Back|Центр|Branch"));

    // New flows for the second item: an answer, Cancel (the proposal), and a cleared answer.
    SelectRow(ui->grItems, 1);
    // Three clicks make only two flows: the answer becomes flow 1, Cancel keeps the proposed
    // "empty" as flow 2, and the cleared answer adds nothing.
    InputAnswers = {QString::fromUtf8("Продажи"), std::nullopt, QString()};
    for (int i = 0; i < 3; ++i) Main->btNewFlowClick();
    ASSERT_EQ(Asked.size(), 3u);
    // Only the first request is checked; its proposed value is "empty".
    EXPECT_EQ(Asked[0].Caption, "Input");
    EXPECT_EQ(Asked[0].Prompt, "New data flow name");
    EXPECT_EQ(Asked[0].Value, "empty");
    EXPECT_EQ(CommittedRows("select ID, NAME from DD_PUBLICATIONS order by ID"),
              (std::vector<std::string>{W("1|Продажи"), "2|empty"}))
        << "the subscription's commit makes its flow durable";
    // Both subscriptions point at item 2, one for each flow.
    EXPECT_EQ(CommittedRows("select ID, PUBLICATION_ID, REP_ITEM_ID from DD_SUBSCRIPTIONS order by ID"),
              (std::vector<std::string>{"1|1|2", "2|2|2"}));
    EXPECT_EQ(GridRows(ui->grDataFlows).join(';'), QString::fromUtf8("Продажи;empty"));

    // The first item gets a flow picked from all flows; REP_ITEM_ID comes from the item.
    SelectRow(ui->grItems, 0);
    EXPECT_TRUE(GridRows(ui->grDataFlows).isEmpty());
    // Typing an existing flow's name picks publication 2, and the subscription takes REP_ITEM_ID 1
    // from the current item.
    TypeRow(ui->grDataFlows, {"empty"});
    EXPECT_EQ(CommittedRows("select PUBLICATION_ID, REP_ITEM_ID from DD_SUBSCRIPTIONS where ID = 3"),
              std::vector<std::string>{"2|1"});
    // Moving between the items shows each one's flows.
    SelectRow(ui->grItems, 1);
    EXPECT_EQ(GridRows(ui->grDataFlows).join(';'), QString::fromUtf8("Продажи;empty"));
    SelectRow(ui->grItems, 0);
    EXPECT_EQ(GridRows(ui->grDataFlows).join(';'), "empty");
    EXPECT_TRUE(Messages.empty()) << Messages.front();

    // Disconnect closes the grids; the next connect shows the same configuration.
    Main->btDisconnectClick();
    EXPECT_EQ(Model(ui->grObjects).rowCount(), 0);
    EXPECT_FALSE(Main->dbSample.Connected());
    // Reconnecting to the same work database reopens the grids with the first item current.
    ConnectTo(Main->dbSample.DatabaseName());
    EXPECT_EQ(GridRows(ui->grObjects).join(';'), QString::fromUtf8("1|Центр;2|Branch"));
    EXPECT_EQ(GridRows(ui->grDataFlows).join(';'), "empty") << "the first item's flows";

    Main->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Main.get()));
    Main->tm.stop();
    // The screenshot is taken with the second item selected and the status text set by hand.
    SelectRow(ui->grItems, 1);
    Main->sbBot->SetPanelText(0, "Create successful");
    shots::SaveShot(shots::Framed(Main.get()), "main-with-data.png");
}

// A new flow must attach to the item that is current when the button is clicked, even when that
// item is still being typed.
TEST_F(MainWindowTest, ANewItemShowsTheFlowsCreatedForItAtOnce) {
    ConnectTo(NewDatabase("work.gdb"));
    auto* ui = Main->ui.get();
    TypeRow(ui->grObjects, {"1", "A"});
    TypeRow(ui->grObjects, {"2", "B"});
    // Leaving the row posts it, yet it stays current, so the flow below belongs to item 1.
    TypeRow(ui->grItems, {"A to B", "A", "B"});  // posted, and still the current row
    InputAnswers = {QString("Sales")};
    Main->btNewFlowClick();
    EXPECT_EQ(CommittedRows("select PUBLICATION_ID, REP_ITEM_ID from DD_SUBSCRIPTIONS"),
              std::vector<std::string>{"1|1"});
    EXPECT_EQ(GridRows(ui->grDataFlows).join(';'), "Sales");

    // An item still being typed is posted first, and the flow is its own.
    TypeRow(ui->grItems, {"B to A", "B", "A"}, /*leave=*/false);
    InputAnswers = {QString("Returns")};
    Main->btNewFlowClick();
    EXPECT_TRUE(Messages.empty()) << Messages.front();
    EXPECT_EQ(CommittedRows("select PUBLICATION_ID, REP_ITEM_ID from DD_SUBSCRIPTIONS order by ID"),
              (std::vector<std::string>{"1|1", "2|2"}));
    EXPECT_EQ(GridRows(ui->grDataFlows).join(';'), "Returns");
}

// A row the server refuses is reported once and left in the grid for correction.
TEST_F(MainWindowTest, RefusedRowIsShownAndStaysInEdit) {
    ConnectTo(NewDatabase("work.gdb"));
    auto* grid = Main->ui->grObjects;
    TypeRow(grid, {"1", "One"});
    // ID 1 again breaks the primary key, so the one message names the constraint and the dataset
    // stays in insert mode.
    TypeRow(grid, {"1", "Again"});  // duplicate ID
    ASSERT_EQ(Messages.size(), 1u);
    EXPECT_NE(Messages[0].find("PK_DD_OBJECTS"), std::string::npos) << Messages[0];
    EXPECT_EQ(Main->qrObjects.State(), TDataSetState::dsInsert);
    // The refused row never reached the database; only the first row is committed.
    EXPECT_EQ(CommittedRows("select count(*) from DD_OBJECTS"), std::vector<std::string>{"1"});
    // The operator corrects the row; the grid goes on.
    ASSERT_TRUE(Model(grid).setData(Model(grid).index(1, 0), "2"));
    Model(grid).LeaveRow();
    EXPECT_EQ(CommittedRows("select ID, NAME from DD_OBJECTS order by ID"),
              (std::vector<std::string>{"1|One", "2|Again"}));

    // An item without a receiver is refused by the dataset before the server sees it.
    Messages.clear();
    // The receiver cell is left out, so SUBSCRIBER_ID stays empty.
    TypeRow(Main->ui->grItems, {"Half", "One"});
    ASSERT_EQ(Messages.size(), 1u);
    EXPECT_NE(Messages[0].find("SUBSCRIBER_ID"), std::string::npos) << Messages[0];
    EXPECT_EQ(Main->qrItems.State(), TDataSetState::dsInsert);
}

// Edits still pending when the window closes are committed by the close itself.
TEST_F(MainWindowTest, PendingEditsSurviveTheEndOfTheProgram) {
    {
        // The flow is inserted and committed by a separate connection, which closes at the end of
        // its scope, before the program connects.
        auto config = testdb::OpenConnection(Config);
        testdb::Exec(config, "insert into DD_PUBLICATIONS values (1, 'Old name')");
    }
    ConnectTo(NewDatabase("work.gdb"));
    // A row typed and not left, and a flow renamed through the dataset that does not commit.
    TypeRow(Main->ui->grObjects, {"7", "Typed"}, /*leave=*/false);
    // Posting through qrPublic changes the dataset only; the committed name is still the old one.
    Main->qrPublic.Edit();
    Main->qrPublic.FieldByName("NAME").SetAsString("New name");
    Main->qrPublic.Post();
    EXPECT_EQ(CommittedRows("select NAME from DD_PUBLICATIONS"), std::vector<std::string>{"Old name"});

    // Closing posts the typed row and commits the pending rename, as the two reads that follow
    // show.
    EXPECT_TRUE(Main->close());
    EXPECT_EQ(CommittedRows("select ID, NAME from DD_OBJECTS"), std::vector<std::string>{"7|Typed"});
    EXPECT_EQ(CommittedRows("select NAME from DD_PUBLICATIONS"), std::vector<std::string>{"New name"});
}

// When a pending row is refused on close, the window stays open.
TEST_F(MainWindowTest, RefusedPendingRowKeepsTheProgramOpen) {
    ConnectTo(NewDatabase("work.gdb"));
    TypeRow(Main->ui->grObjects, {"7", "Typed"});
    // Row 7 is already committed, so this twin, still pending, will be refused when it is posted.
    TypeRow(Main->ui->grObjects, {"7", "Twin"}, /*leave=*/false);
    Main->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Main.get()));
    Main->tm.stop();

    // close returns false because posting the twin failed. The refusal is reported once, and the
    // row stays in insert mode.
    EXPECT_FALSE(Main->close());
    EXPECT_TRUE(Main->isVisible());
    ASSERT_EQ(Messages.size(), 1u);
    EXPECT_NE(Messages[0].find("PK_DD_OBJECTS"), std::string::npos) << Messages[0];
    EXPECT_EQ(Main->qrObjects.State(), TDataSetState::dsInsert);
    // Disconnect is refused the same way; Escape (cancel) then lets the program end.
    Main->btDisconnectClick();
    EXPECT_TRUE(Main->dbConfig.Connected());
    // Cancelling the pending insert removes the only obstacle, so the close now succeeds.
    Main->qrObjects.Cancel();
    EXPECT_TRUE(Main->close());
}

// While a TOperationLock is held, no second operation starts and user input to any widget is
// dropped.
TEST_F(MainWindowTest, OneOperationAtATimeAndNoInputMeanwhile) {
    ConnectTo(NewDatabase("work.gdb"));
    int clicks = 0;
    // The probe is a separate window, so the check covers input to widgets outside the main
    // window.
    QPushButton probe("probe");
    QObject::connect(&probe, &QPushButton::clicked, [&] { ++clicks; });
    probe.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&probe));
    {
        // The lock is held for this scope and sets the wait cursor while held.
        quillon::TOperationLock running;
        ASSERT_TRUE(running.Acquired());
        EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
        // A second lock taken in the meantime fails to acquire.
        quillon::TOperationLock second;
        EXPECT_FALSE(second.Acquired());
        // Buttons and menu items start nothing while an operation runs.
        Main->btUnprepareClick();
        InputAnswers = {QString("0")};
        Main->btExportClick();
        EXPECT_TRUE(Asked.empty());
        EXPECT_EQ(Main->sbBot->PanelText(0), "");
        QTest::mouseClick(&probe, Qt::LeftButton);
        QTest::keyClick(&probe, Qt::Key_Space);
        EXPECT_EQ(clicks, 0) << "input is dropped";
    }
    // Releasing the lock removes the override cursor, and clicks reach widgets again.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    QTest::mouseClick(&probe, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
}
