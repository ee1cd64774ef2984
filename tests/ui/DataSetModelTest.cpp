/*
 * Tests TDataSetModel, the Qt item model over a TEnhIBDataSet, and the TDBGrid that shows it,
 * against table T seeded with two rows. The fixture starts an offscreen QApplication if none
 * exists and installs a message handler that collects QAbstractItemModelTester warnings; TearDown
 * fails the test if any were collected, so every model operation is also checked for item-model
 * consistency. Edits stay pending in the dataset until the model leaves the row, so tests read the
 * table through Str and Int queries before and after LeaveRow. GridWindowTest puts the grid in a
 * dialog between two line edits to test focus, keys, buttons, the context menu and tooltips, and
 * the last tests check that text outside WIN1251 is located and refused.
 */
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QComboBox>
#include <QStyleOptionViewItem>
#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>

#include "dbaccess/EnhFields.h"
#include "tests/dbaccess/DbAccessFixture.h"
#include "ui/DBGrid.h"
#include "ui/DataSetModel.h"
#include "ui/LookupDelegate.h"
#include "ui/ScreenText.h"

namespace {

// A global, because a QtMessageHandler is a plain function pointer with no context argument; SetUp
// clears it and TearDown reports it.
QStringList gModelTestFailures;

// Keeps only non-debug messages of the "qt.modeltest" category, where the tester reports in
// Warning mode; every other message is dropped here and not passed on to the previous handler.
void CollectModelTestFailures(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type != QtDebugMsg && context.category && QByteArray(context.category) == "qt.modeltest")
        gModelTestFailures << message;
}

class DataSetModelTest : public DbAccessTest {
protected:
    void SetUp() override {
        // The QApplication is made once per process and never deleted, so later tests reuse it;
        // argc and argv are static because QApplication keeps references to them for its whole
        // life.
        if (!QApplication::instance()) {
            // Window tests draw off screen, also when run outside CTest.
            if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
            static int argc = 1;
            static char name[] = "test_ui";
            static char* argv[] = {name, nullptr};
            new QApplication(argc, argv);
        }
        gModelTestFailures.clear();
        // Installed before the base SetUp so warnings raised while the dataset is prepared are
        // collected too; TearDown puts the previous handler back.
        previousHandler = qInstallMessageHandler(CollectModelTestFailures);
        DbAccessTest::SetUp();
        Exec("insert into T (ID, NAME) values (1, 'one')");
        Exec("insert into T (ID, NAME) values (2, '\xE4\xE2\xE0')");  // два
        Attach(ds);
        // The ?new_ parameters take the row's current values and ?old_ the values it was read
        // with, so an update or delete still finds the stored row even if its ID was edited.
        ds.SetSelectSQL("select ID, NAME, QTY from T order by ID");
        ds.SetInsertSQL("insert into T (ID, NAME, QTY) values (?new_ID, ?new_NAME, ?new_QTY)");
        ds.SetUpdateSQL("update T set NAME = ?new_NAME, QTY = ?new_QTY where ID = ?old_ID");
        ds.SetDeleteSQL("delete from T where ID = ?old_ID");
        // The tests read posted rows back through separate queries right after LeaveRow, which
        // relies on each post being committed at once.
        ds.AutoCommit = true;
    }
    void TearDown() override {
        // The tester holds a pointer to the model, so it goes first; both go before the handler is
        // restored, so warnings raised while they are torn down are still collected.
        tester.reset();
        model.reset();
        qInstallMessageHandler(previousHandler);
        EXPECT_TRUE(gModelTestFailures.isEmpty()) << gModelTestFailures.join("\n").toStdString();
        DbAccessTest::TearDown();
    }
    void MakeModel() {
        // The model may be made before ds.Open, so it has to follow later opens and closes of the
        // dataset; Warning mode makes the tester report through qWarning into the collector
        // instead of stopping the test.
        model = std::make_unique<TDataSetModel>(&ds);
        tester = std::make_unique<QAbstractItemModelTester>(
            model.get(), QAbstractItemModelTester::FailureReportingMode::Warning);
    }
    // Reads the display role as text, the same value a grid cell shows.
    QString Cell(int row, int column) { return model->data(model->index(row, column)).toString(); }

    // Declared before model and tester, so even without the explicit resets the dataset would
    // outlive the model built on it.
    TEnhIBDataSet ds;
    std::unique_ptr<TDataSetModel> model;
    std::unique_ptr<QAbstractItemModelTester> tester;
    QtMessageHandler previousHandler = nullptr;
};

TEST_F(DataSetModelTest, ShowsEditsInsertsAndDeletesRows) {
    MakeModel();
    // A model over a closed dataset has no rows; Open must then announce the two rows.
    EXPECT_EQ(model->rowCount(), 0);
    ds.Open();
    ASSERT_EQ(model->rowCount(), 2);
    ASSERT_EQ(model->columnCount(), 3);
    EXPECT_EQ(model->headerData(1, Qt::Horizontal).toString(), "NAME");
    EXPECT_EQ(Cell(1, 1), QString::fromUtf8("два"));
    EXPECT_TRUE(model->flags(model->index(0, 1)) & Qt::ItemIsEditable);

    // Editing stays pending until the row is left; Cyrillic reaches the table as WIN1251.
    ASSERT_TRUE(model->setData(model->index(0, 1), QString::fromUtf8("Один")));
    // setData only puts the dataset into edit; the stored NAME stays 'one' until the row is left.
    EXPECT_EQ(ds.State(), TDataSetState::dsEdit);
    EXPECT_EQ(Str("select NAME from T where ID = 1"), "one");
    model->LeaveRow();
    // The expected bytes are the WIN1251 encoding of the text set above.
    EXPECT_EQ(Str("select NAME from T where ID = 1"), "\xCE\xE4\xE8\xED");

    // A new row at the end, posted when the grid moves to another row.
    ASSERT_TRUE(model->insertRows(2, 1));
    ASSERT_EQ(model->rowCount(), 3);
    model->SetValue(2, 0, "3");
    model->SetValue(2, 2, "7");
    // Setting a value on row 0 first leaves row 2, which posts the insert; the change to row 0 is
    // posted by the LeaveRow after it.
    model->SetValue(0, 2, "5");  // moving to row 0 posts row 2
    model->LeaveRow();
    EXPECT_EQ(Int("select QTY from T where ID = 3"), 7);
    EXPECT_EQ(Int("select QTY from T where ID = 1"), 5);

    // Escape drops a new row; an untouched new row goes when the grid leaves it.
    model->InsertRow(1);
    EXPECT_EQ(model->rowCount(), 4);
    model->revert();
    EXPECT_EQ(model->rowCount(), 3);
    model->InsertRow(0);
    // After InsertRow(0) the rows are new, ID 1, ID 2, ID 3; leaving the untouched new row drops
    // it, so row 3 now names ID 3, which lands at index 2 and becomes current, as the next check
    // shows. CancelRow then discards the "x".
    model->SetValue(3, 1, "x");  // the rows below the dropped one move up
    EXPECT_EQ(ds.FieldByName("ID").AsInteger(), 3);
    model->CancelRow();

    // Delete asks first.
    std::vector<TMessageRequest> asked;
    int answer = mrCancel;
    {
        // The handler records each request and answers with whatever answer holds at that moment.
        TScopedMessageHandler h([&](const TMessageRequest& r) {
            asked.push_back(r);
            return answer;
        });
        // The answer Cancel keeps the row and returns false; the answer OK deletes it and returns
        // true.
        EXPECT_FALSE(model->DeleteRowConfirmed(2));
        answer = mrOk;
        EXPECT_TRUE(model->DeleteRowConfirmed(2));
    }
    ASSERT_EQ(asked.size(), 2u);
    // The question lists every column with its value, a null one as "(empty)".
    EXPECT_EQ(asked[0].Text, "Delete record?\nID: 3, NAME: (empty), QTY: 7") << "the row is named";
    EXPECT_EQ(asked[0].Type, mtConfirmation);
    EXPECT_EQ(asked[0].Buttons, mbOKCancel);
    EXPECT_EQ(model->rowCount(), 2);
    // removeRows deletes the two remaining rows; the count query shows they are gone from the
    // table, not only from the model.
    EXPECT_TRUE(model->removeRows(0, 2));
    EXPECT_EQ(Int("select count(*) from T"), 0);

    // Close empties the model and a reopen shows the now empty table, so the model follows both
    // events.
    ds.Close();
    EXPECT_EQ(model->rowCount(), 0);
    ds.Open();
    EXPECT_EQ(model->rowCount(), 0);
}

TEST_F(DataSetModelTest, PostErrorsReachTheCallerAndTheRowStaysInEdit) {
    MakeModel();
    ds.Open();
    model->InsertRow(2);
    model->SetValue(2, 0, "1");  // duplicate key
    // ID 1 already exists, so the post fails and LeaveRow passes the database error on to the
    // caller.
    EXPECT_THROW(model->LeaveRow(), EFIBInterBaseError);
    // After the failure the row keeps its insert state, its place and the typed key, so it can be
    // corrected.
    EXPECT_EQ(ds.State(), TDataSetState::dsInsert);
    EXPECT_EQ(model->rowCount(), 3);
    EXPECT_EQ(Cell(2, 0), "1");

    // Through the item-model calls the error goes to OnError and the call fails.
    std::vector<std::string> errors;
    // With OnError set, the item-model calls catch the error, hand it here and return false
    // instead of throwing.
    model->OnError = [&](const std::exception& e) { errors.push_back(e.what()); };
    // Moving to row 0 must first leave row 2, whose post fails again; that is the first recorded
    // error.
    EXPECT_FALSE(model->setData(model->index(0, 1), "moved"));  // leaving row 2 fails
    // QTY is an integer column, so "abc" fails conversion before any post; that is the second
    // error.
    EXPECT_FALSE(model->setData(model->index(2, 2), "abc"));
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[1], "'abc' is not a valid integer value");
    EXPECT_EQ(ds.CurrentRow(), 2);
    // A free key lets the same row post, giving three rows.
    model->SetValue(2, 0, "9");
    model->LeaveRow();
    EXPECT_EQ(Int("select count(*) from T"), 3);
}

TEST_F(DataSetModelTest, LookupColumnIsEditedThroughItsNames) {
    Exec("insert into DEPT (ID, TITLE) values (1, 'Sales')");
    Exec("insert into DEPT (ID, TITLE) values (2, '\xD1\xEA\xEB\xE0\xE4')");  // Склад
    // Every row gets QTY 1, so each one starts showing the first department.
    Exec("update T set QTY = 1");
    TEnhIBDataSet depts;
    Attach(depts);
    depts.SetSelectSQL("select ID, TITLE from DEPT order by ID");
    // Fields declared before Open fix the dataset's field list, so the lookup added next can sit
    // beside them.
    for (const char* name : {"ID", "NAME", "QTY"}) ds.AddField(std::make_unique<TEnhIntegerField>()).SetFieldName(name);
    AddDeptLookup(ds, depts);
    MakeModel();
    // SetColumns picks and titles the shown columns; the empty title falls back to the field's
    // name, as the header check on column 1 shows.
    model->SetColumns({{"ID", "Id"}, {"Dept", ""}});
    ds.Open();
    EXPECT_EQ(model->headerData(0, Qt::Horizontal).toString(), "Id");
    EXPECT_EQ(model->headerData(1, Qt::Horizontal).toString(), "Dept");
    EXPECT_EQ(Cell(0, 1), "Sales");
    // Only a lookup column carries the list role, so the delegate can tell which cells get a combo
    // box.
    EXPECT_FALSE(model->index(0, 0).data(TDataSetModel::LookupListRole).isValid());

    TLookupDelegate delegate;
    QWidget parent;
    const QModelIndex cell = model->index(1, 1);
    // For a lookup cell the delegate builds a combo filled from the lookup list, two departments
    // here.
    std::unique_ptr<QWidget> editor(delegate.createEditor(&parent, QStyleOptionViewItem(), cell));
    auto* combo = qobject_cast<QComboBox*>(editor.get());
    ASSERT_NE(combo, nullptr);
    ASSERT_EQ(combo->count(), 2);
    EXPECT_EQ(combo->itemText(1), QString::fromUtf8("Склад"));
    delegate.setEditorData(combo, cell);
    // The row's key 1 matches the first department, so index 0 is selected.
    EXPECT_EQ(combo->currentIndex(), 0);
    combo->setCurrentIndex(1);
    delegate.setModelData(combo, model.get(), cell);
    EXPECT_EQ(Cell(1, 1), QString::fromUtf8("Склад"));
    model->LeaveRow();
    // Choosing the second department writes its ID, 2, into QTY once the row is posted.
    EXPECT_EQ(Int("select QTY from T where ID = 2"), 2);

    // A column without a lookup list gets an ordinary editor, not a combo.
    std::unique_ptr<QWidget> plain(delegate.createEditor(&parent, QStyleOptionViewItem(), model->index(0, 0)));
    EXPECT_EQ(qobject_cast<QComboBox*>(plain.get()), nullptr);
}

TEST_F(DataSetModelTest, GridPostsWhenLeavingTheRowAndKeepsAFailedOne) {
    MakeModel();
    ds.Open();
    TDBGrid grid;
    grid.SetDataSetModel(model.get());
    grid.show();
    grid.setCurrentIndex(model->index(0, 1));
    model->SetValue(0, 1, "changed");
    // Moving the grid's current index to another row posts the edited one.
    grid.setCurrentIndex(model->index(1, 1));
    EXPECT_EQ(Str("select NAME from T where ID = 1"), "changed");

    // Down on the last row appends a new row and puts the dataset into insert.
    QTest::keyClick(&grid, Qt::Key_Down);  // below the last row: a new row
    ASSERT_EQ(model->rowCount(), 3);
    EXPECT_EQ(ds.State(), TDataSetState::dsInsert);
    model->SetValue(2, 0, "2");  // duplicate key
    // The failed post shows an error box and leaves the grid on the failed row, still in insert.
    grid.setCurrentIndex(model->index(0, 0));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].Type, mtError);
    EXPECT_EQ(grid.currentIndex().row(), 2);
    EXPECT_EQ(ds.State(), TDataSetState::dsInsert);
    // Escape cancels the insert and the row disappears.
    QTest::keyClick(&grid, Qt::Key_Escape);
    EXPECT_EQ(model->rowCount(), 2);

    grid.setCurrentIndex(model->index(1, 0));
    // Ctrl+Delete asks before deleting, naming the row; the answer Cancel keeps both rows.
    QTest::keyClick(&grid, Qt::Key_Delete, Qt::ControlModifier);  // the handler answers Cancel
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1].Text, "Delete record?\nID: 2, NAME: \xE4\xE2\xE0, QTY: (empty)");
    EXPECT_EQ(model->rowCount(), 2);
}

// A grid in a window, between two other controls, as the windows place it.
class GridWindowTest : public DataSetModelTest {
protected:
    // The seeded rows are removed, so the typing tests begin with an empty grid.
    void SetUp() override {
        DataSetModelTest::SetUp();
        Exec("delete from T");
        MakeModel();
        ds.Open();
        windowOwner = std::make_unique<QDialog>();
        // The line edits before and after the grid give Tab and Backtab somewhere to go when focus
        // leaves the grid.
        auto* layout = new QVBoxLayout(&window());
        before = new QLineEdit(&window());
        layout->addWidget(before);
        grid = new TDBGrid(&window());
        grid->setObjectName("grT");
        layout->addWidget(grid);
        after = new QLineEdit(&window());
        layout->addWidget(after);
        grid->SetDataSetModel(model.get());
        window().resize(420, 300);
        window().show();
        window().activateWindow();
        // Focus and key events need an active window, so the test stops here if activation does
        // not happen.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window()));
        grid->setFocus();
    }
    QWidget* Focused() const { return QApplication::focusWidget(); }
    // Runs work on the popup menu or box once it is up.
    static void WhenUp(std::function<QWidget*()> find, std::function<void(QWidget*)> work) {
        auto* timer = new QTimer;
        QObject::connect(timer, &QTimer::timeout, [timer, find, work] {
            if (QWidget* w = find()) {
                timer->stop();
                timer->deleteLater();
                work(w);
            }
        });
        timer->start(10);
    }

    // The window and its grid go before the base TearDown resets the model, so the grid never
    // holds a deleted model.
    void TearDown() override {
        windowOwner.reset();
        DataSetModelTest::TearDown();
    }
    QDialog& window() { return *windowOwner; }

    std::unique_ptr<QDialog> windowOwner;
    QLineEdit* before = nullptr;
    QLineEdit* after = nullptr;
    TDBGrid* grid = nullptr;
};

TEST_F(GridWindowTest, TypingTabsAndButtonsStartPostAndLeaveRows) {
    ASSERT_NE(grid->AddButton(), nullptr);
    EXPECT_TRUE(grid->AddButton()->isVisible());
    EXPECT_GT(grid->AddButton()->y(), grid->y()) << "the buttons sit below the grid";

    // Typing into the empty grid starts its first row in the first column.
    QTest::keyClicks(grid, "5");
    ASSERT_EQ(model->rowCount(), 1);
    EXPECT_EQ(grid->currentIndex().column(), 0);
    // Focused() is the cell editor, so Tab here is handled by the editor and moves to NAME.
    QTest::keyClick(Focused(), Qt::Key_Tab);  // the cell's editor: on to NAME
    QTest::keyClicks(Focused(), "five");
    QTest::keyClick(Focused(), Qt::Key_Return);
    QCoreApplication::processEvents();  // the editor commits on Enter a moment later
    EXPECT_EQ(Cell(0, 0), "5");
    EXPECT_EQ(Cell(0, 1), "five");
    EXPECT_EQ(ds.State(), TDataSetState::dsInsert);

    // Tab goes on to the last cell, then out of the grid to its buttons; Ctrl+Tab and
    // Ctrl+Shift+Tab leave at once.
    QTest::keyClick(grid, Qt::Key_Tab);
    EXPECT_EQ(grid->currentIndex().column(), 2);
    QTest::keyClick(grid, Qt::Key_Tab);
    EXPECT_EQ(Focused(), grid->AddButton());
    grid->setFocus();
    // Ctrl+Tab leaves the grid at once, whatever the current column; Ctrl+Shift+Tab leaves
    // backwards to the line edit before it.
    QTest::keyClick(grid, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(Focused(), grid->AddButton());
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(Focused(), before);

    // Add posts the row and starts the next one in its first column.
    QTest::mouseClick(grid->AddButton(), Qt::LeftButton);
    EXPECT_EQ(Int("select count(*) from T where ID = 5 and NAME = 'five'"), 1);
    ASSERT_EQ(model->rowCount(), 2);
    EXPECT_EQ(grid->currentIndex(), model->index(1, 0));
    EXPECT_EQ(Focused(), grid);
    // Down from the last row's cell being edited keeps what was typed and starts another.
    QTest::keyClicks(grid, "6");
    // Down goes to the editor; it keeps the typed "6", posts the row and starts a third.
    QTest::keyClick(Focused(), Qt::Key_Down);
    EXPECT_EQ(Int("select count(*) from T where ID = 6"), 1);
    ASSERT_EQ(model->rowCount(), 3);

    // Escape drops the new row; with nothing left to cancel it closes the window.
    QTest::keyClick(grid, Qt::Key_Escape);
    EXPECT_EQ(model->rowCount(), 2);
    EXPECT_TRUE(window().isVisible());
    QTest::keyClick(grid, Qt::Key_Escape);
    EXPECT_FALSE(window().isVisible());
    EXPECT_TRUE(boxes.empty());
}

TEST_F(GridWindowTest, ContextMenuDeletesTheNamedRowAndCutCellsShowTooltips) {
    Exec("insert into T (ID, NAME) values (1, 'a rather long name for a narrow column')");
    Exec("insert into T (ID, NAME) values (2, 'two')");
    // Rows inserted after the fixture opened ds only appear after a close and reopen.
    ds.Close();
    ds.Open();
    ASSERT_EQ(model->rowCount(), 2);

    // A right click on the second row makes it current and offers Add and Delete.
    QStringList offered;
    // Registered before the click because the menu blocks; the D key picks the item whose name has
    // the D mnemonic.
    WhenUp([] { return QApplication::activePopupWidget(); },
           [&](QWidget* popup) {
               for (QAction* a : static_cast<QMenu*>(popup)->actions()) offered << a->text();
               QTest::keyClick(popup, Qt::Key_D);
           });
    const QPoint cell = grid->visualRect(model->index(1, 1)).center();
    // The click goes to the window handle at the cell's position, so the grid gets a real right
    // click and its context menu.
    QTest::mouseClick(window().windowHandle(), Qt::RightButton, {}, grid->viewport()->mapTo(&window(), cell));
    // The box appears from inside the menu's loop, so the check waits; the handler answers Cancel.
    QTRY_COMPARE(boxes.size(), 1u);
    EXPECT_EQ(offered, (QStringList{"&Add row\tInsert", "&Delete row\tCtrl+Delete"}));
    EXPECT_EQ(boxes[0].Text, "Delete record?\nID: 2, NAME: two, QTY: (empty)");
    EXPECT_EQ(model->rowCount(), 2) << "Cancel keeps the row";
    // The Delete button asks the same.
    QTest::mouseClick(grid->DeleteButton(), Qt::LeftButton);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1].Text, boxes[0].Text);

    // The whole text of a cut cell shows as a tooltip; a cell that fits shows none.
    grid->setColumnWidth(1, 60);
    for (const int row : {0, 1}) {
        const QRect rect = grid->visualRect(model->index(row, 1));
        QHelpEvent tip(QEvent::ToolTip, rect.center(), grid->viewport()->mapToGlobal(rect.center()));
        QApplication::sendEvent(grid->viewport(), &tip);
        if (row == 0) {
            EXPECT_TRUE(QToolTip::isVisible());
            EXPECT_EQ(QToolTip::text(), "a rather long name for a narrow column");
        } else {
            // Waits because the tooltip shown for row 0 hides only after a delay.
            QTRY_VERIFY(!QToolTip::isVisible());
        }
    }
}

// The function returns the first character outside WIN1251 with its code and its position counted
// from 1, so ü in Müller is at 2; the emoji, two UTF-16 units, is reported as one code point.
TEST(ScreenText, CharactersOutsideWin1251AreFoundByPosition) {
    const struct {
        const char* Utf8;
        std::optional<char32_t> Code;
        int Position;
    } cases[] = {
        {"Orders 2026", std::nullopt, 0},
        {"Заказы № 5 — «ёж» €", std::nullopt, 0},
        {"Müller", U'\u00FC', 2},
        {"ok \xF0\x9F\x98\x80", U'\U0001F600', 4},
        {"日本", U'\u65E5', 1},
    };
    for (const auto& c : cases) {
        const auto found = quillon::FirstNonWin1251(QString::fromUtf8(c.Utf8));
        EXPECT_EQ(found.has_value(), c.Code.has_value()) << c.Utf8;
        if (found && c.Code) {
            EXPECT_EQ(found->Code, *c.Code) << c.Utf8;
            EXPECT_EQ(found->Position, c.Position) << c.Utf8;
        }
    }
}

TEST_F(DataSetModelTest, TextOutsideWin1251IsRefusedAndTheCellKeepsItsValue) {
    MakeModel();
    ds.Open();
    // The check happens before the dataset is touched, so the exception leaves it in browse.
    EXPECT_THROW(model->SetValue(0, 1, QString::fromUtf8("Müller")), quillon::ENotWin1251);
    EXPECT_EQ(ds.State(), TDataSetState::dsBrowse) << "nothing was put into edit";
    // Through setData the error becomes a box naming the code point and its place: ë is character
    // 3 of Zoë.
    EXPECT_FALSE(model->setData(model->index(0, 1), QString::fromUtf8("Zoë")));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].Text.find("U+00EB"), std::string::npos) << boxes[0].Text;
    EXPECT_NE(boxes[0].Text.find("character 3"), std::string::npos) << boxes[0].Text;
    EXPECT_EQ(Cell(0, 1), "one");
    EXPECT_EQ(Str("select NAME from T where ID = 1"), "one");
}

}  // namespace
