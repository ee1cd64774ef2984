/*
 * Tests the flow configuration window TFlowCfg_fm and the check-state rules behind its two check
 * lists. The pure functions ToggledState, OpeningTableState and TableStateAfterColumns are checked
 * by table first. FlowCfgTest then opens the window for flow 1, clicks table and column boxes, and
 * reads back committed DD_TABLES and DD_FIELDS rows to show that each click is stored at once. A
 * table box is checked when all its columns are in the flow, grayed when only some are or the
 * counts disagree, and unchecked when the table is absent. Further tests cover the lookup combos,
 * a refused step being undone whole, mouse and space-bar toggling, and ShowFlowCfg's caption and
 * self-deletion.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "tests/desktop/Screenshots.h"
#include "tests/ui/ConfigWindowFixture.h"
#include "ui/CheckListBox.h"
#include "ui/CheckStates.h"
#include "ui/FlowCfg.h"
#include "ui/DataSetModel.h"
#include "ui/ScreenText.h"
#include "ui_FlowCfg.h"

namespace {

TEST(CheckStatesTest, BoxClicksAndTableStates) {
    using quillon::ToggledState;
    EXPECT_EQ(ToggledState(Qt::Unchecked), Qt::Checked);
    EXPECT_EQ(ToggledState(Qt::PartiallyChecked), Qt::Checked);  // a grayed box becomes checked
    EXPECT_EQ(ToggledState(Qt::Checked), Qt::Unchecked);

    // A table box on opening: absent from the flow is unchecked; present with as many configured
    // columns as the table has is checked; fewer, more (4 of 3) or none (0 of 3) is grayed.
    struct {
        bool inFlow;
        int configured, columns;
        Qt::CheckState expected;
    } opening[] = {{false, 0, 3, Qt::Unchecked}, {true, 3, 3, Qt::Checked}, {true, 2, 3, Qt::PartiallyChecked},
                   {true, 4, 3, Qt::PartiallyChecked}, {true, 0, 3, Qt::PartiallyChecked}};
    for (const auto& c : opening)
        EXPECT_EQ(quillon::OpeningTableState(c.inFlow, c.configured, c.columns), c.expected)
            << c.inFlow << " " << c.configured << "/" << c.columns;

    // After a column click the new state follows the counts in these cases, not the current state:
    // 0 configured unchecks, equal counts (3 of 3, 1 of 1) check, anything else grays.
    struct {
        Qt::CheckState current;
        int configured, listed;
        Qt::CheckState expected;
    } after[] = {{Qt::Checked, 0, 3, Qt::Unchecked}, {Qt::Checked, 2, 3, Qt::PartiallyChecked},
                 {Qt::PartiallyChecked, 3, 3, Qt::Checked}, {Qt::Unchecked, 1, 1, Qt::Checked},
                 {Qt::PartiallyChecked, 5, 3, Qt::PartiallyChecked}};
    for (const auto& c : after)
        EXPECT_EQ(quillon::TableStateAfterColumns(c.current, c.configured, c.listed), c.expected)
            << c.configured << "/" << c.listed;
}

class FlowCfgTest : public ConfigWindowTest {
protected:
    // The window as an opener leaves it for flow 1, its lists filled.
    std::unique_ptr<TFlowCfg_fm> Open() {
        // Opens the window as an opener does: OpenFlow chooses flow 1 and FormActivate fills the
        // lists.
        auto w = std::make_unique<TFlowCfg_fm>(Dbs());
        w->OpenFlow(1);
        w->FormActivate();
        return w;
    }
    // The list shows converted text, so the name is turned from WIN1251 before comparing; a
    // missing item records a failure and gives -1.
    static int IndexOf(TCheckListBox* list, const std::string& name) {
        for (int i = 0; i < list->Count(); ++i)
            if (list->item(i)->text() == quillon::FromWin1251(name)) return i;
        ADD_FAILURE() << "no item " << name;
        return -1;
    }
    static Qt::CheckState TableState(TFlowCfg_fm& w, const std::string& table) {
        return w.ui->Tables_lb->State(IndexOf(w.ui->Tables_lb, table));
    }
    // A click on a table's name, then on its box.
    static void SelectTable(TFlowCfg_fm& w, const std::string& table) {
        // Changing the current table refills the column list with that table's marks.
        w.ui->Tables_lb->setCurrentRow(IndexOf(w.ui->Tables_lb, table));
    }
    static void ClickTableBox(TFlowCfg_fm& w, const std::string& table) {
        // ClickBox toggles the box as a click on it would, which writes the change at once.
        w.ui->Tables_lb->ClickBox(IndexOf(w.ui->Tables_lb, table));
    }
    static void ClickFieldBox(TFlowCfg_fm& w, const std::string& column) {
        w.ui->Fields_lb->ClickBox(IndexOf(w.ui->Fields_lb, column));
    }
    static std::vector<Qt::CheckState> FieldStates(TFlowCfg_fm& w) {
        std::vector<Qt::CheckState> states;
        for (int i = 0; i < w.ui->Fields_lb->Count(); ++i) states.push_back(w.ui->Fields_lb->State(i));
        return states;
    }
    // Committed column rows of flow 1: table.column:reftable:reffield.
    std::vector<std::string> FlowColumns() {
        // Each row reads table.column:reftable:reffield, with '-' for a missing reference, ordered
        // by table and then column name.
        return CommittedRows(
            "select t.NAME || '.' || f.NAME || ':' || coalesce(f.REF_TABLE_NAME, '-') || ':' || "
            "coalesce(f.REF_FIELD_NAME, '-') from DD_FIELDS f join DD_TABLES t on t.ID = f.TABLE_ID "
            "where t.PUBLICATION_ID = 1 order by t.NAME, f.NAME");
    }
    std::vector<std::string> FlowTables() {
        return CommittedRows("select NAME from DD_TABLES where PUBLICATION_ID = 1 order by NAME");
    }
    // A table row and column rows for flow 1, written directly.
    void Configure(int tableId, const std::string& table, const std::vector<std::string>& columns) {
        // Writes directly to the configuration database, without the window.
        Cfg("insert into DD_TABLES (ID, NAME, PUBLICATION_ID) values (" + std::to_string(tableId) + ", '" + table +
            "', 1)");
        for (const auto& c : columns)
            Cfg("insert into DD_FIELDS (ID, NAME, TABLE_ID) values (gen_id(GEN_DD_FIELDS_KOD, 1) + 100, '" + c +
                "', " + std::to_string(tableId) + ")");
    }
};

TEST_F(FlowCfgTest, OpensWithTrimmedCatalogueNamesAndTheFlowsCheckStates) {
    Configure(50, "CUSTOMERS", {"ID", "NAME"});       // every column: checked
    Configure(51, "ORDERS", {"ID"});                  // some: grayed
    Cfg("insert into DD_PUBLICATIONS (ID, NAME) values (2, 'Other')");
    // SINGLE is configured only for flow 2, so in flow 1 it opens unchecked.
    Cfg("insert into DD_TABLES (ID, NAME, PUBLICATION_ID) values (60, 'SINGLE', 2)");  // another flow's
    auto w = Open();
    QStringList names;
    for (int i = 0; i < w->ui->Tables_lb->Count(); ++i) names << w->ui->Tables_lb->item(i)->text();
    // The names are shown trimmed, so they compare equal to the plain text.
    EXPECT_EQ(names, (QStringList{"CUSTOMERS", "ORDERS", "SINGLE", QString::fromUtf8("КЛИЕНТ")}));
    EXPECT_EQ(TableState(*w, "CUSTOMERS"), Qt::Checked);
    EXPECT_EQ(TableState(*w, "ORDERS"), Qt::PartiallyChecked);
    EXPECT_EQ(TableState(*w, "SINGLE"), Qt::Unchecked);
    EXPECT_EQ(TableState(*w, kCyrTable), Qt::Unchecked);

    // Selecting a table lists its columns with the flow's marks, Cyrillic names as letters.
    SelectTable(*w, "ORDERS");
    // ORDERS lists AMOUNT, CUSTOMER_ID, ID, NOTE; only ID is configured, so only the third box is
    // checked.
    EXPECT_EQ(FieldStates(*w), (std::vector<Qt::CheckState>{Qt::Unchecked, Qt::Unchecked, Qt::Checked, Qt::Unchecked}));
    SelectTable(*w, kCyrTable);
    ASSERT_EQ(w->ui->Fields_lb->Count(), 2);
    EXPECT_EQ(w->ui->Fields_lb->item(1)->text(), QString::fromUtf8("ИМЯ"));
    w->setWindowTitle("\"Flow\" data flow");
    shots::SaveShot(shots::Framed(w.get()), "flow-configuration-cyrillic.png");
}

TEST_F(FlowCfgTest, CheckingATableAddsEveryColumnWithTheForeignKeyProposedForTheReferencingOne) {
    auto w = Open();
    for (int i = 0; i < w->ui->Tables_lb->Count(); ++i) EXPECT_EQ(w->ui->Tables_lb->State(i), Qt::Unchecked);
    ClickTableBox(*w, "ORDERS");
    EXPECT_EQ(TableState(*w, "ORDERS"), Qt::Checked);
    // Checking the table adds all four columns; CUSTOMER_ID alone gets a proposed reference to
    // CUSTOMERS.ID.
    EXPECT_EQ(FlowColumns(), (std::vector<std::string>{"ORDERS.AMOUNT:-:-", "ORDERS.CUSTOMER_ID:CUSTOMERS:ID",
                                                       "ORDERS.ID:-:-", "ORDERS.NOTE:-:-"}));
    EXPECT_EQ(FieldStates(*w), std::vector<Qt::CheckState>(4, Qt::Checked));

    // A Cyrillic table goes in under the catalogue's name, trimmed.
    ClickTableBox(*w, kCyrTable);
    EXPECT_EQ(FlowTables(), (std::vector<std::string>{"ORDERS", kCyrTable}));
    EXPECT_TRUE(boxes.empty());
}

// On a prepared work database the replication's own tables and each table's row identity
// (DD_REPL_DB, DD_REPL_KEY) are neither listed nor counted: a flow that carried them would
// make every replayed insert name them twice.
TEST_F(FlowCfgTest, APreparedDatabaseShowsOnlyTheUsersTablesAndColumns) {
    Configure(50, "CUSTOMERS", {"ID", "NAME"});
    DropCyrillicTable();
    // PrepareWork adds DD_REPL_KEY to user tables and creates DD_LOG; the count of 2 confirms both
    // before the window opens.
    PrepareWork();
    ASSERT_EQ(testdb::IntValue(work, "select count(*) from RDB$RELATION_FIELDS where RDB$FIELD_NAME = 'DD_REPL_KEY' "
                                     "and RDB$RELATION_NAME in ('CUSTOMERS', 'DD_LOG')"),
              2);

    auto w = Open();
    QStringList names;
    for (int i = 0; i < w->ui->Tables_lb->Count(); ++i) names << w->ui->Tables_lb->item(i)->text();
    EXPECT_EQ(names, (QStringList{"CUSTOMERS", "ORDERS", "SINGLE"}));
    // CUSTOMERS stays checked though the prepared table has an extra DD_REPL_KEY column, because
    // that column is not counted.
    EXPECT_EQ(TableState(*w, "CUSTOMERS"), Qt::Checked);
    ClickTableBox(*w, "SINGLE");
    EXPECT_EQ(TableState(*w, "SINGLE"), Qt::Checked);
    // SINGLE lists one column only, so DD_REPL_KEY is not offered either.
    EXPECT_EQ(w->ui->Fields_lb->Count(), 1);
    EXPECT_EQ(FlowColumns(), (std::vector<std::string>{"CUSTOMERS.ID:-:-", "CUSTOMERS.NAME:-:-", "SINGLE.ID:-:-"}));
    SelectTable(*w, "ORDERS");
    w->setWindowTitle("\"Flow\" data flow");
    shots::SaveShot(shots::Framed(w.get()), "flow-configuration-prepared.png");
}

TEST_F(FlowCfgTest, UncheckingColumnsGraysTheTableAndTheLastOneTakesItOut) {
    auto w = Open();
    ClickTableBox(*w, "CUSTOMERS");
    // Dropping one of two columns grays the table; dropping the last also removes the table row.
    ClickFieldBox(*w, "NAME");
    EXPECT_EQ(TableState(*w, "CUSTOMERS"), Qt::PartiallyChecked);
    EXPECT_EQ(FlowColumns(), (std::vector<std::string>{"CUSTOMERS.ID:-:-"}));
    ClickFieldBox(*w, "ID");
    EXPECT_EQ(TableState(*w, "CUSTOMERS"), Qt::Unchecked);
    EXPECT_TRUE(FlowTables().empty());

    // The first column of a table not in the flow brings the table row with it.
    ClickFieldBox(*w, "NAME");
    EXPECT_EQ(TableState(*w, "CUSTOMERS"), Qt::PartiallyChecked);
    EXPECT_EQ(FlowColumns(), (std::vector<std::string>{"CUSTOMERS.NAME:-:-"}));
    SelectTable(*w, "SINGLE");
    // SINGLE has one column, so checking it checks the table.
    ClickFieldBox(*w, "ID");
    EXPECT_EQ(TableState(*w, "SINGLE"), Qt::Checked);

    // Another table shows its own marks, also after a column was selected.
    SelectTable(*w, "CUSTOMERS");
    // The column list shows the newly selected table's marks even after a column of another table
    // was selected.
    w->ui->Fields_lb->setCurrentRow(0);
    SelectTable(*w, "ORDERS");
    EXPECT_EQ(FieldStates(*w), std::vector<Qt::CheckState>(4, Qt::Unchecked));
    SelectTable(*w, "CUSTOMERS");
    EXPECT_EQ(FieldStates(*w), (std::vector<Qt::CheckState>{Qt::Unchecked, Qt::Checked}));
}

TEST_F(FlowCfgTest, AGrayedTableClickedGetsOnlyItsMissingColumns) {
    // The existing column carries its own reference, MINE.KEY.
    Configure(51, "ORDERS", {"CUSTOMER_ID"});
    Cfg("update DD_FIELDS set REF_TABLE_NAME = 'MINE', REF_FIELD_NAME = 'KEY' where TABLE_ID = 51");
    auto w = Open();
    ASSERT_EQ(TableState(*w, "ORDERS"), Qt::PartiallyChecked);
    ClickTableBox(*w, "ORDERS");
    EXPECT_EQ(TableState(*w, "ORDERS"), Qt::Checked);
    // Only the three missing columns are added; CUSTOMER_ID keeps MINE:KEY rather than the
    // proposed CUSTOMERS:ID.
    EXPECT_EQ(FlowColumns(), (std::vector<std::string>{"ORDERS.AMOUNT:-:-", "ORDERS.CUSTOMER_ID:MINE:KEY",
                                                       "ORDERS.ID:-:-", "ORDERS.NOTE:-:-"}));
}

TEST_F(FlowCfgTest, ATableThatGainedAColumnOpensGrayed) {
    auto w = Open();
    ClickTableBox(*w, "CUSTOMERS");
    // The window is closed before the column is added, so the reopened window counts 3 columns
    // against 2 configured and grays the table.
    w.reset();
    Work("alter table CUSTOMERS add PHONE varchar(20)");
    w = Open();
    EXPECT_EQ(TableState(*w, "CUSTOMERS"), Qt::PartiallyChecked);
}

TEST_F(FlowCfgTest, AddAllFillsWhatIsMissingAndDropAllEmptiesOnlyThisFlow) {
    Configure(51, "ORDERS", {"NOTE"});
    Cfg("update DD_FIELDS set REF_TABLE_NAME = 'MINE' where TABLE_ID = 51");
    Cfg("insert into DD_PUBLICATIONS (ID, NAME) values (2, 'Other')");
    Cfg("insert into DD_TABLES (ID, NAME, PUBLICATION_ID) values (60, 'SINGLE', 2)");
    Cfg("insert into DD_FIELDS (ID, NAME, TABLE_ID) values (600, 'ID', 60)");
    auto w = Open();
    QTest::mouseClick(w->ui->AddAll_bt, Qt::LeftButton);
    for (int i = 0; i < w->ui->Tables_lb->Count(); ++i) EXPECT_EQ(w->ui->Tables_lb->State(i), Qt::Checked);
    // Every table gets every missing column; ORDERS.NOTE keeps its MINE reference.
    EXPECT_EQ(FlowColumns(),
              (std::vector<std::string>{"CUSTOMERS.ID:-:-", "CUSTOMERS.NAME:-:-", "ORDERS.AMOUNT:-:-",
                                        "ORDERS.CUSTOMER_ID:CUSTOMERS:ID", "ORDERS.ID:-:-", "ORDERS.NOTE:MINE:-",
                                        "SINGLE.ID:-:-", kCyrTable + ".ID:-:-", kCyrTable + "." + kCyrColumn + ":-:-"}));
    // Afterwards the first table, CUSTOMERS, is selected and both its columns show checked.
    EXPECT_EQ(w->ui->Tables_lb->ItemIndex(), 0);
    EXPECT_EQ(FieldStates(*w), std::vector<Qt::CheckState>(2, Qt::Checked));

    QTest::mouseClick(w->ui->ClearAll_bt, Qt::LeftButton);
    for (int i = 0; i < w->ui->Tables_lb->Count(); ++i) EXPECT_EQ(w->ui->Tables_lb->State(i), Qt::Unchecked);
    EXPECT_TRUE(FlowTables().empty());
    // The remaining field row belongs to flow 2's table, so Drop All removed only this flow's
    // rows; the publication and subscription counts are unchanged.
    EXPECT_EQ(CommittedRows("select count(*) from DD_FIELDS"), std::vector<std::string>{"1"});
    EXPECT_EQ(CommittedRows("select count(*) from DD_PUBLICATIONS"), std::vector<std::string>{"2"});
    EXPECT_EQ(CommittedRows("select count(*) from DD_SUBSCRIPTIONS"), std::vector<std::string>{"1"});
}

TEST_F(FlowCfgTest, SelectingAColumnShowsItsOwnLookupAndTypingStoresEachKeystroke) {
    auto w = Open();
    ClickTableBox(*w, "ORDERS");
    // CUSTOMER_ID comes after AMOUNT, whose lookup is empty.
    w->ui->Fields_lb->setCurrentRow(IndexOf(w->ui->Fields_lb, "CUSTOMER_ID"));
    // The lookup shown is the selected column's own, not AMOUNT's empty one; the table list has
    // four entries and the key list CUSTOMERS' two columns.
    EXPECT_EQ(w->ui->RefTable_ed->currentText(), "CUSTOMERS");
    EXPECT_EQ(w->ui->RefField_ed->currentText(), "ID");
    EXPECT_EQ(w->ui->RefTable_ed->count(), 4);
    EXPECT_EQ(w->ui->RefField_ed->count(), 2);

    auto stored = [&](const char* column) {
        return CommittedRows(std::string("select coalesce(") + column +
                             ", '') from DD_FIELDS where NAME = 'CUSTOMER_ID'")
            .at(0);
    };
    QLineEdit* edit = w->ui->RefTable_ed->lineEdit();
    edit->selectAll();
    // Clearing the table name stores an empty name but does not touch the stored key field.
    QTest::keyClick(edit, Qt::Key_Backspace);
    EXPECT_EQ(stored("REF_TABLE_NAME"), "");
    EXPECT_EQ(stored("REF_FIELD_NAME"), "ID");  // the key field stays as it was
    // After every keystroke the stored name is the one the list shows.
    for (const char* c = "orders_typed"; *c; ++c) {
        QTest::keyClick(edit, *c);
        ASSERT_EQ(stored("REF_TABLE_NAME"), w->ui->RefTable_ed->currentText().toStdString());
    }
    EXPECT_EQ(stored("REF_TABLE_NAME"), "orders_typed");  // stored as typed, no relation of that name
    // No table has the typed name, so the key field list is empty.
    EXPECT_EQ(w->ui->RefField_ed->count(), 0);

    // A name longer than a name can be stops at 31 characters, none lost on the way.
    edit->clear();
    QTest::keyClicks(edit, QString(40, 'A'));
    EXPECT_EQ(stored("REF_TABLE_NAME"), std::string(31, 'A'));

    // Choosing from the list fills the key field list; typing there stores the key field.
    w->ui->RefTable_ed->setCurrentIndex(0);  // as the operator's choice: the text changes
    EXPECT_EQ(stored("REF_TABLE_NAME"), "CUSTOMERS");
    EXPECT_EQ(w->ui->RefField_ed->count(), 2);
    w->ui->RefField_ed->lineEdit()->clear();
    QTest::keyClicks(w->ui->RefField_ed->lineEdit(), "NAME");
    EXPECT_EQ(stored("REF_FIELD_NAME"), "NAME");
    EXPECT_TRUE(boxes.empty());

    // A character WIN1251 lacks is refused, named, and taken out again; the stored name stays.
    QKeyEvent umlaut(QEvent::KeyPress, Qt::Key_Udiaeresis, Qt::NoModifier, QString::fromUtf8("ü"));
    QApplication::sendEvent(w->ui->RefField_ed->lineEdit(), &umlaut);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].Text.find("U+00FC"), std::string::npos) << boxes[0].Text;
    EXPECT_EQ(w->ui->RefField_ed->currentText(), "NAME");
    EXPECT_EQ(stored("REF_FIELD_NAME"), "NAME");
}

TEST_F(FlowCfgTest, LookupChangesOfAColumnOutsideTheFlowWriteNothing) {
    Configure(51, "ORDERS", {"ID"});
    auto w = Open();
    SelectTable(*w, "ORDERS");
    // NOTE is not in the flow, so typing its lookup writes nothing: the flow still holds only
    // ORDERS.ID.
    w->ui->Fields_lb->setCurrentRow(IndexOf(w->ui->Fields_lb, "NOTE"));
    EXPECT_EQ(w->ui->RefTable_ed->currentText(), "");
    QTest::keyClicks(w->ui->RefTable_ed->lineEdit(), "CUSTOMERS");
    QTest::keyClicks(w->ui->RefField_ed->lineEdit(), "ID");
    EXPECT_EQ(FlowColumns(), (std::vector<std::string>{"ORDERS.ID:-:-"}));
}

TEST_F(FlowCfgTest, AStepTheServerRefusesIsUndoneWholeAndShown) {
    // The constraint makes the server refuse any field row named NOTE.
    Cfg("alter table DD_FIELDS add constraint CK_NO_NOTE check (NAME <> 'NOTE')");
    auto w = Open();
    // The table click adds the columns one by one; the refused fourth one undoes the table row and
    // the earlier columns as well.
    ClickTableBox(*w, "ORDERS");  // its fourth column is refused
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].Type, mtError);
    EXPECT_NE(boxes[0].Text.find("CK_NO_NOTE"), std::string::npos) << boxes[0].Text;
    EXPECT_TRUE(FlowTables().empty());
    EXPECT_TRUE(CfgRows("select NAME from DD_TABLES").empty());  // not even uncommitted
    EXPECT_EQ(TableState(*w, "ORDERS"), Qt::Unchecked);
    EXPECT_EQ(FieldStates(*w), std::vector<Qt::CheckState>(4, Qt::Unchecked));

    // The first column of the table, refused: no table row is left behind either.
    ClickFieldBox(*w, "NOTE");
    EXPECT_EQ(boxes.size(), 2u);
    EXPECT_TRUE(CfgRows("select NAME from DD_TABLES").empty());
    EXPECT_EQ(TableState(*w, "ORDERS"), Qt::Unchecked);
    EXPECT_EQ(w->ui->Fields_lb->State(IndexOf(w->ui->Fields_lb, "NOTE")), Qt::Unchecked);

    // The window goes on working.
    ClickFieldBox(*w, "ID");
    ClickTableBox(*w, "CUSTOMERS");
    EXPECT_EQ(FlowColumns(), (std::vector<std::string>{"CUSTOMERS.ID:-:-", "CUSTOMERS.NAME:-:-", "ORDERS.ID:-:-"}));
    EXPECT_EQ(boxes.size(), 2u);
}

TEST_F(FlowCfgTest, TheOperatorsMouseAndSpaceBarToggleTheBoxes) {
    Configure(51, "ORDERS", {"ID"});
    auto w = Open();
    w->show();
    TCheckListBox* tables = w->ui->Tables_lb;
    const int orders = IndexOf(tables, "ORDERS");
    // A click on the name only selects; a click on the grayed box checks the table.
    QTest::mouseClick(tables->viewport(), Qt::LeftButton, {}, tables->visualItemRect(tables->item(orders)).center());
    EXPECT_EQ(tables->State(orders), Qt::PartiallyChecked);
    EXPECT_EQ(w->ui->Fields_lb->Count(), 4);
    QTest::mouseClick(tables->viewport(), Qt::LeftButton, {}, tables->BoxRect(orders).center());
    EXPECT_EQ(tables->State(orders), Qt::Checked);
    EXPECT_EQ(FlowColumns().size(), 4u);
    // The space bar toggles the selected item.
    QTest::keyClick(tables, Qt::Key_Space);
    EXPECT_EQ(tables->State(orders), Qt::Unchecked);
    EXPECT_TRUE(FlowTables().empty());
    // Down selects AMOUNT, and the space bar adds it, which brings the table row back.
    QTest::keyClick(w->ui->Fields_lb, Qt::Key_Down);  // selects the first column
    QTest::keyClick(w->ui->Fields_lb, Qt::Key_Space);
    EXPECT_EQ(FlowColumns(), (std::vector<std::string>{"ORDERS.AMOUNT:-:-"}));
}

TEST_F(FlowCfgTest, OpenedForAFlowItIsCaptionedAndFreesItselfWhenClosed) {
    // The flow's name is given in WIN1251 bytes, as stored.
    Cfg("update DD_PUBLICATIONS set NAME = '\xCF\xEE\xF2\xEE\xEA' where ID = 1");  // Поток
    QString caption;
    bool datasetsOpen = false;
    // ShowFlowCfg does not return until the window is closed, so the checks and the close run from
    // a timer inside its event loop.
    QTimer::singleShot(0, [&] {
        caption = FlowCfg_fm->windowTitle();
        datasetsOpen = FlowCfg_fm->Tables_qr.Active() && FlowCfg_fm->Tables_lb_qr.Active() &&
                       FlowCfg_fm->Fields_qr.Active() && FlowCfg_fm->Fields_lb_qr.Active();
        FlowCfg_fm->close();
    });
    quillon::ShowFlowCfg(Dbs(), 1, "\xCF\xEE\xF2\xEE\xEA", nullptr);
    // Runs the pending deferred deletion, after which FlowCfg_fm is expected to be null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(caption, QString::fromUtf8("\"Поток\" data flow"));
    EXPECT_TRUE(datasetsOpen);
    EXPECT_EQ(FlowCfg_fm, nullptr);
}

}  // namespace
