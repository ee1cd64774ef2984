// The operations of the main window on real databases: prepare, export with its start
// operation, import, and a whole replication done only through the window.
#include <gtest/gtest.h>

#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <filesystem>

#include "fib/CodePage1251.h"
#include "tests/desktop/MainWindowFixture.h"
#include "ui/DialogSeams.h"
#include "ui/OperationsLog.h"
#include "ui/StatusBar.h"
#include "ui/ViewLog.h"

namespace {

// Statements sent straight through testdb take their non-Latin literals through this, so those
// rows hold the text as fib::Utf8ToWin1251 gives it.
std::string W(const char* utf8) { return fib::Utf8ToWin1251(utf8); }

// Sender and receiver get the same CUSTOMERS table, so the whole-replication test can compare
// their rows column for column.
const char* const kCustomers =
    "create table CUSTOMERS (ID integer not null primary key, NAME varchar(40), CITY varchar(40))";

}  // namespace

class MainOperationsTest : public MainWindowTest {
protected:
    std::string NewWorkDatabase(const std::string& name) {
        const std::string path = NewDatabase(name);
        auto c = testdb::OpenConnection(path);
        testdb::Exec(c, kCustomers);
        return path;
    }
    // The data flow "Customers" of item 1 carries every column of CUSTOMERS.
    void ConfigureFlowTables(int flowId) {
        auto c = testdb::OpenConnection(Config);
        testdb::Exec(c, "insert into DD_TABLES values (1, 'CUSTOMERS', " + std::to_string(flowId) + ", null)");
        for (const char* f : {"ID", "NAME", "CITY"})
            testdb::Exec(c, std::string("insert into DD_FIELDS values (gen_id(GEN_DD_FIELDS_KOD, 1), '") + f +
                                "', 1, null, null)");
    }
    // Changes a database outside the window, on a connection of its own, running the statements in
    // order.
    void Work(const std::string& path, const std::vector<std::string>& statements) {
        auto c = testdb::OpenConnection(path);
        for (const auto& s : statements) testdb::Exec(c, s);
    }
    // Item 1 sends the data flow "Customers" (every column of CUSTOMERS) from database 1
    // to database 2.
    void ConfigureItem() {
        {
            // The inner block ends this connection's scope before ConfigureFlowTables opens
            // another one to the same configuration database.
            auto c = testdb::OpenConnection(Config);
            for (const char* s : {"insert into DD_OBJECTS values (1, 'Sender')",
                                  "insert into DD_OBJECTS values (2, 'Receiver')",
                                  "insert into DD_REPL_ITEMS values (1, 'Daily', 1, 2)",
                                  "insert into DD_PUBLICATIONS values (1, 'Customers')",
                                  "insert into DD_SUBSCRIPTIONS values (1, 1, 1)"})
                testdb::Exec(c, s);
        }
        ConfigureFlowTables(1);
    }
    // Operations leave their result text in panel 0 of the status bar.
    QString Progress() const { return Main->sbBot->PanelText(0); }
    QString Exported(int operations) const {
        return QString("Export: %1 operation%2 written to %3")
            .arg(operations)
            .arg(operations == 1 ? "" : "s")
            .arg(QString::fromStdString(Main->Replicator1.FileName));
    }
    // Confirmations answered Yes, the texts asked kept; every other box as the fixture answers it.
    TScopedMessageHandler Confirm{[this](const TMessageRequest& r) {
        // Every text is recorded as the fixture does, so Messages holds the questions too. Only
        // confirmations get mrYes; every other box gets mrCancel, as in the fixture.
        Messages.push_back(r.Text);
        return int(r.Type == mtConfirmation ? mrYes : mrCancel);
    }};
};

TEST_F(MainOperationsTest, PrepareUsesTheSelectedDatabaseRow) {
    const std::string work = NewWorkDatabase("work.gdb");
    ConnectTo(work);
    // No databases entered: the operator is told, nothing runs.
    Main->btPrepareClick();
    ASSERT_EQ(Messages.size(), 1u);
    EXPECT_EQ(Messages[0], "Select the database to prepare in the databases list.");
    EXPECT_EQ(Progress(), "");

    TypeRow(Main->ui->grObjects, {"1", "Main office"});
    TypeRow(Main->ui->grObjects, {"2", "Branch"});
    // Index 1 is the second row, whose ID is 2.
    SelectRow(Main->ui->grObjects, 1);
    Main->ui->Preparedatabase1->trigger();
    EXPECT_EQ(Progress(), "Prepare successful");
    auto c = testdb::OpenConnection(work);
    // gen_id with step 0 reads the generator without moving it. The 2 is therefore the selected
    // row's ID, not the first row's.
    EXPECT_EQ(testdb::IntValue(c, "select gen_id(DD_ID_VALUE, 0) from rdb$database"), 2)
        << "the selected row names the database, whichever is connected";
    Messages.clear();
    // Confirm answers the question Yes, so the unprepare runs. The question is the only message,
    // and it starts with "Unprepare <path>?".
    Main->btUnprepareClick();
    EXPECT_EQ(Progress(), "Unprepare successful");
    ASSERT_EQ(Messages.size(), 1u) << "asked first";
    EXPECT_EQ(Messages[0].rfind("Unprepare " + work + "?", 0), 0u) << Messages[0];
}

// On a prepared database "Prepare database" asks before it refreshes, and "Unprepare
// database" names what has not travelled before it throws it away.
TEST_F(MainOperationsTest, PrepareAgainAndUnprepareAskFirst) {
    ConfigureItem();
    const std::string sender = NewWorkDatabase("sender.gdb");
    ConnectTo(sender);
    QTest::mouseClick(Main->ui->btPrepare, Qt::LeftButton);
    ASSERT_EQ(Progress(), "Prepare successful");
    // The window's connection is closed, so the changes below are made from outside. They are seen
    // only when ConnectTo reconnects and its health check runs.
    Main->dbSample.Close();
    // The insert is one captured operation not yet exported, which Unprepare later reports as "1
    // operation(s)". PHONE is added to both the table and DD_FIELDS, so the configuration names a
    // column the capture triggers lack.
    Work(sender, {"insert into CUSTOMERS (ID, NAME) values (1, 'a')", "alter table CUSTOMERS add PHONE varchar(10)"});
    Work(Config, {"insert into DD_FIELDS values (gen_id(GEN_DD_FIELDS_KOD, 1), 'PHONE', 1, null, null)"});
    ConnectTo(sender);
    EXPECT_EQ(Progress(), "Not healthy: capture triggers do not match the configuration: configured columns not "
                          "captured: CUSTOMERS.PHONE (prepare the database again to bring its capture in line)");

    Messages.clear();
    {
        // Inside this block every box is answered No. Prepare asks once and does nothing;
        // Unprepare asks a second time and leaves the status unchanged.
        TScopedMessageHandler no([this](const TMessageRequest& r) {
            Messages.push_back(r.Text);
            return int(mrNo);
        });
        QTest::mouseClick(Main->ui->btPrepare, Qt::LeftButton);  // answered No: nothing runs
        ASSERT_EQ(Messages.size(), 1u) << ::testing::PrintToString(Messages);
        EXPECT_NE(Messages[0].find("prepared already"), std::string::npos) << Messages[0];
        QTest::mouseClick(Main->ui->btUnprepare, Qt::LeftButton);
        ASSERT_EQ(Messages.size(), 2u);
        EXPECT_NE(Messages[1].find("(item 1: 1 operation(s) not exported yet)"), std::string::npos) << Messages[1];
        EXPECT_NE(Progress(), "Unprepare successful");
    }
    {
        // With every box answered Yes, both operations run in turn.
        TScopedMessageHandler yes([](const TMessageRequest&) { return int(mrYes); });
        QTest::mouseClick(Main->ui->btPrepare, Qt::LeftButton);
        EXPECT_EQ(Progress(), "Prepare successful");
        QTest::mouseClick(Main->ui->btUnprepare, Qt::LeftButton);
        EXPECT_EQ(Progress(), "Unprepare successful");
    }
}

TEST_F(MainOperationsTest, ExportStartsWhereTheOperatorSays) {
    ConfigureItem();
    const std::string sender = NewWorkDatabase("sender.gdb");
    ConnectTo(sender);
    Main->btPrepareClick();
    ASSERT_EQ(Progress(), "Prepare successful");
    auto insert = [&](int from, int to) {
        std::vector<std::string> rows;
        for (int id = from; id <= to; ++id) rows.push_back("insert into CUSTOMERS (ID, NAME) values (" +
                                                           std::to_string(id) + ", 'c')");
        Work(sender, rows);
    };
    auto history = [&] { return CommittedRows("select BEG_LOG_ID, END_LOG_ID from DD_REPL_HISTORY order by ID"); };

    // Six rows after prepare make six operations. Starting at 5 exports operations 5 and 6, so the
    // status says 2 and history holds "5|6".
    insert(1, 6);
    InputAnswers = {QString("5")};
    Main->btExportClick();
    ASSERT_EQ(Asked.size(), 1u);
    EXPECT_EQ(Asked[0].Caption, "Input");
    EXPECT_EQ(Asked[0].Prompt, "Operation number to start (default 0 - start from last operation in history list)");
    EXPECT_EQ(Asked[0].Value, "0");
    EXPECT_EQ(Progress(), Exported(2));
    EXPECT_EQ(history(), (std::vector<std::string>{"5|6"})) << "5 begins with operation 5";

    insert(7, 8);
    // Cancel in the input box takes the proposed 0, which continues after the last history entry
    // (6), giving 7|8. The menu action then exports 9 alone as 9|9.
    InputAnswers = {std::nullopt};  // Cancel: the proposed 0
    Main->btExportClick();
    insert(9, 9);
    InputAnswers = {QString("0")};
    Main->ui->Exportdata1->trigger();
    EXPECT_EQ(history(), (std::vector<std::string>{"5|6", "7|8", "9|9"})) << "0 and Cancel continue after the last";

    // The status is cleared first, so a refused export shows as an empty status and not the last
    // export's text.
    Main->sbBot->SetPanelText(0, "");
    Messages.clear();
    // A non-number gives one message and adds no history row, leaving 3.
    InputAnswers = {QString("five")};
    Main->btExportClick();
    EXPECT_EQ(Messages, std::vector<std::string>{"'five' is not a valid integer value"});
    EXPECT_EQ(Progress(), "") << "nothing exported";
    EXPECT_EQ(history().size(), 3u);
}

TEST_F(MainOperationsTest, WholeReplicationThroughTheMainWindow) {
    const std::string sender = NewWorkDatabase("sender.gdb");
    const std::string receiver = NewWorkDatabase("receiver.gdb");
    // What the operator sees while an operation runs.
    std::vector<Qt::CursorShape> cursors;
    int barShown = 0;
    // The window's own handler is kept and called first, so the status and bar still update. After
    // it, each call samples the override cursor (ArrowCursor when there is none) and whether the
    // bar shows.
    const auto show = Main->Replicator1.OnProgress;
    auto* bar = Main->findChild<QProgressBar*>("pbProgress");
    Main->Replicator1.OnProgress = [&](TReplicator& r, const TJobProgress& progress) {
        show(r, progress);
        const QCursor* cursor = QApplication::overrideCursor();
        cursors.push_back(cursor ? cursor->shape() : Qt::ArrowCursor);
        if (!bar->isHidden()) ++barShown;
    };

    // The configuration, entered in the grids.
    ConnectTo(sender);
    auto* ui = Main->ui.get();
    TypeRow(ui->grObjects, {"1", QString::fromUtf8("Отправитель")});
    TypeRow(ui->grObjects, {"2", QString::fromUtf8("Получатель")});
    // An item row names its sender and receiver by the object names typed above.
    TypeRow(ui->grItems, {"Sales", QString::fromUtf8("Отправитель"), QString::fromUtf8("Получатель")});
    // The new flow's name comes from the input box. ConfigureFlowTables(1) then takes that flow to
    // have ID 1.
    InputAnswers = {QString("Customers")};
    Main->btNewFlowClick();
    ConfigureFlowTables(1);
    ASSERT_TRUE(Messages.empty()) << Messages.front();

    // Row 0 is selected, so the connected sender is prepared as database 1; the receiver below
    // uses row 1.
    SelectRow(ui->grObjects, 0);
    Main->btPrepareClick();
    ASSERT_EQ(Progress(), "Prepare successful");
    // Three inserts, one update and one delete make 3 + 1 + 1 = 5 captured operations, although
    // only 2 rows remain.
    Work(sender, {"insert into CUSTOMERS (ID, NAME, CITY) values (1, '" + W("Иван") + "', 'Tver')",
                  "insert into CUSTOMERS (ID, NAME, CITY) values (2, 'Anna', 'Omsk')",
                  "insert into CUSTOMERS (ID, NAME, CITY) values (3, 'Olga', 'Kazan')",
                  "update CUSTOMERS set CITY = '" + W("Москва") + "' where ID = 2",
                  "delete from CUSTOMERS where ID = 3"});

    ConnectTo(receiver);
    SelectRow(ui->grObjects, 1);
    Main->btPrepareClick();
    ASSERT_EQ(Progress(), "Prepare successful");
    // The receiver sends nothing, and the operator is told so once.
    ASSERT_EQ(Messages.size(), 1u);
    EXPECT_NE(Messages.front().find("no table of this database will be captured"), std::string::npos);
    Messages.clear();

    ConnectTo(sender);
    // The history is empty, so 0 exports all five operations.
    InputAnswers = {QString("0")};
    Main->btExportClick();
    ASSERT_EQ(Progress(), Exported(5));
    ConnectTo(receiver);
    Main->btImportClick();
    EXPECT_EQ(Progress(), "Import: 5 applied, 0 failed");
    ASSERT_TRUE(Messages.empty()) << Messages.front();

    const std::string rows = "select ID, NAME, CITY from CUSTOMERS order by ID";
    auto s = testdb::OpenConnection(sender);
    auto r = testdb::OpenConnection(receiver);
    // The receiver must hold the same 2 rows as the sender, IDs 1 and 2, with ID 3 deleted.
    // DD_TMP_LOG must also be empty, leaving nothing waiting.
    EXPECT_EQ(testdb::Rows(r, rows), testdb::Rows(s, rows));
    EXPECT_EQ(testdb::Rows(r, rows).size(), 2u);
    EXPECT_EQ(testdb::IntValue(r, "select count(*) from DD_TMP_LOG"), 0);

    ASSERT_FALSE(cursors.empty());
    // Every sample taken during an operation must be WaitCursor, and no override may remain
    // afterwards.
    EXPECT_EQ(std::count(cursors.begin(), cursors.end(), Qt::WaitCursor), static_cast<long>(cursors.size()))
        << "the hourglass shows while every operation runs";
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_GT(barShown, 0) << "the progress bar follows export and apply";
    EXPECT_TRUE(bar->isHidden()) << "and goes when the operation ends";
}

TEST_F(MainOperationsTest, PreparationNotesAreShownAndThePreparationGoesOn) {
    const std::string work = NewWorkDatabase("work.gdb");
    // The trigger raises NO_UPDATES on any update of LOCKED, so prepare's numbering of the one
    // existing row is refused.
    Work(work, {"create exception NO_UPDATES 'rows of LOCKED are never updated'",
                "create table LOCKED (ID integer)",
                "create trigger LOCKED_BU for LOCKED before update as begin exception NO_UPDATES; end",
                "insert into LOCKED values (1)"});
    ConnectTo(work);
    TypeRow(Main->ui->grObjects, {"1", "Main office"});
    std::vector<TMessageRequest> boxes;
    // Every box is answered Ok, and the whole request is kept so its Type can be checked as well
    // as its text.
    TScopedMessageHandler record([&](const TMessageRequest& r) {
        boxes.push_back(r);
        return int(mrOk);
    });
    Main->btPrepareClick();
    // First, before anything changes, the user's update trigger that the numbering fires;
    // then the row it refused, with the server's reason.
    ASSERT_GE(boxes.size(), 2u);
    // The first box names the trigger the numbering fires, before anything changes. The second
    // names the refused row with the exception's text. The prepare still ends successful.
    EXPECT_EQ(boxes[0].Type, mtInformation);
    EXPECT_NE(boxes[0].Text.find("fire for each row: LOCKED_BU (LOCKED)"), std::string::npos) << boxes[0].Text;
    EXPECT_EQ(boxes[1].Type, mtInformation);
    EXPECT_EQ(boxes[1].Text.rfind("Table LOCKED: 1 existing row(s) could not be changed", 0), 0u) << boxes[1].Text;
    EXPECT_NE(boxes[1].Text.find("rows of LOCKED are never updated"), std::string::npos) << boxes[1].Text;
    EXPECT_EQ(Progress(), "Prepare successful");
}

TEST_F(MainOperationsTest, ExportAsksBeforeReplacingAWaitingFileAndSaysWhatItWrote) {
    ConfigureItem();
    const std::string sender = NewWorkDatabase("sender.gdb");
    ConnectTo(sender);
    Main->btPrepareClick();
    Work(sender, {"insert into CUSTOMERS (ID, NAME) values (1, 'a')", "insert into CUSTOMERS (ID, NAME) values (2, 'b')"});
    // The file name is taken before any export. This first export finds no file there, so it asks
    // nothing.
    const std::string waiting = Main->Replicator1.FileName;
    InputAnswers = {QString("0")};
    Main->btExportClick();
    ASSERT_EQ(Progress(), Exported(2)) << "no question: there was no file";
    const auto size = std::filesystem::file_size(waiting);

    // Nothing new since: the file still waiting is not emptied without a word.
    int answer = mrCancel;
    std::vector<TMessageRequest> asked;
    TScopedMessageHandler answers([&](const TMessageRequest& r) {
        asked.push_back(r);
        return answer;
    });
    const std::string other = (Dir / "other.swp").string();
    // A save dialog is answered with other.swp. The handler it replaced is returned, and restored
    // at the end.
    const auto openFile = quillon::SetOpenFileHandler([&](const quillon::TOpenFileRequest& r) {
        EXPECT_TRUE(r.Save);
        return std::optional<QString>(QString::fromStdString(other));
    });
    InputAnswers = {QString("0")};
    // With nothing new since the last export, a file still waiting brings one confirmation. Cancel
    // leaves both the file size and the single history row as they were.
    Main->btExportClick();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].Type, mtConfirmation);
    EXPECT_NE(asked[0].Text.find("The transport file " + waiting + " ("), std::string::npos) << asked[0].Text;
    EXPECT_EQ(std::filesystem::file_size(waiting), size) << "Cancel exports nothing";
    EXPECT_EQ(CommittedRows("select count(*) from DD_REPL_HISTORY"), std::vector<std::string>{"1"});

    // No: another file, picked by the operator, takes the export.
    answer = mrNo;
    InputAnswers = {QString("0")};
    Main->btExportClick();
    EXPECT_EQ(std::filesystem::file_size(waiting), size);
    EXPECT_TRUE(std::filesystem::exists(other));
    EXPECT_EQ(Progress(), Exported(0)) << "and says it wrote nothing new";
    quillon::SetOpenFileHandler(openFile);
}

TEST_F(MainOperationsTest, ImportSaysHowManyFailedAndOffersToShowThem) {
    ConfigureItem();
    const std::string sender = NewWorkDatabase("sender.gdb");
    const std::string receiver = NewWorkDatabase("receiver.gdb");
    // The check refuses 'Omsk', so of the four rows IDs 2 and 3 fail, giving 2 applied and 2
    // failed.
    Work(receiver, {"alter table CUSTOMERS add constraint NOT_OMSK check (CITY <> 'Omsk')"});
    ConnectTo(sender);
    Main->btPrepareClick();
    std::vector<std::string> rows;
    for (const char* values : {"1, 'a', 'Tver'", "2, 'b', 'Omsk'", "3, 'c', 'Omsk'", "4, 'd', 'Kazan'"})
        rows.push_back(std::string("insert into CUSTOMERS (ID, NAME, CITY) values (") + values + ")");
    Work(sender, rows);
    InputAnswers = {QString("0")};
    Main->btExportClick();
    ConnectTo(receiver);
    SelectRow(Main->ui->grObjects, 1);
    // The receiver is prepared from row 1, as database 2.
    Main->btPrepareClick();
    ASSERT_EQ(Progress(), "Prepare successful");

    std::vector<TMessageRequest> asked;
    TScopedMessageHandler answers([&](const TMessageRequest& r) {
        asked.push_back(r);
        return int(mrYes);
    });
    bool viewerShown = false;
    // btImportClick does not return while the log viewer is modal. This timer runs in the viewer's
    // own event loop, marks it as seen and closes it so the import call can return.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* viewer = QApplication::activeModalWidget();
        if (!viewer || viewer != ViewLog_fm) return;
        viewerShown = true;
        viewer->close();
    });
    poll.start(20);
    Main->btImportClick();
    poll.stop();
    EXPECT_EQ(Progress(), "Import: 2 applied, 2 failed");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].Text, "Import: 2 applied, 2 failed.\n\nShow the operations that wait?");
    EXPECT_TRUE(viewerShown) << "Yes shows the import result";
    EXPECT_NE(Main->OperationsLog()->toPlainText().indexOf("Import: 2 applied, 2 failed"), -1);
}

TEST_F(MainOperationsTest, FailuresSayTheirCauseAndAPreparedDatabaseIsRefreshedOnlyWhenAsked) {
    ConfigureItem();
    const std::string work = NewWorkDatabase("work.gdb");
    ConnectTo(work);
    Main->btPrepareClick();
    ASSERT_EQ(Progress(), "Prepare successful");
    Messages.clear();
    // A second prepare asks a confirmation that starts with the database number and path. Confirm
    // answers Yes, so the capture is refreshed.
    Main->btPrepareClick();
    ASSERT_EQ(Messages.size(), 1u);
    EXPECT_EQ(Messages[0].rfind("The database is prepared already (as database 1): " + work + "\n\n", 0), 0u)
        << Messages[0];
    EXPECT_EQ(Progress(), "Prepare successful") << "answered Yes: the capture is refreshed";

    // An import without its file: the failure, then the cause and the file meant.
    Messages.clear();
    // No export ever wrote none.swp. The one message starts with the failure, then names the file
    // and the database, and the same failure goes to the operations log.
    Main->Replicator1.FileName = (Dir / "none.swp").string();
    Main->btImportClick();
    ASSERT_EQ(Messages.size(), 1u);
    EXPECT_EQ(Messages[0].rfind("Prepare for replication failed\n\n", 0), 0u) << Messages[0];
    EXPECT_NE(Messages[0].find("\nFile: " + Main->Replicator1.FileName + "\nDatabase: " + work),
              std::string::npos)
        << Messages[0];
    EXPECT_NE(Main->OperationsLog()->toPlainText().indexOf("Prepare for replication failed"), -1);
}
