/*
 * Builds the fixture shared by the configuration window tests: one QApplication for the process
 * and a settings folder for each test. Each test also gets a work database holding a
 * Cyrillic-named table, created in dialect 3, and three tables created in dialect 1, plus a
 * configuration database with two objects, one item, one flow and its subscription. TearDown
 * releases both connections before clearing the settings folder and removing the test folder.
 */
#include "tests/ui/ConfigWindowFixture.h"

#include "engine/Replicator.h"
#include "tests/support/BoundReplicator.h"
#include "ui/Settings.h"

namespace {

void EnsureApplication() {
    // The application is created once per process and kept for later tests; it is never deleted.
    if (QApplication::instance()) return;
    // Window tests draw off screen, also when run outside CTest.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // argc and argv are static because QApplication keeps references to them for its whole life.
    static int argc = 1;
    static char name[] = "test_ui";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
}

}  // namespace

void ConfigWindowTest::DropCyrillicTable() { testdb::RunInDialect3(workPath, {"drop table \"" + kCyrTable + "\""}); }

void ConfigWindowTest::PrepareWork() {
    TReplicator prepare;
    testdb::Bind(prepare, work, config);
    // Information messages from the preparation are discarded.
    prepare.OnInformation = [](TReplicator&, const std::string&) {};
    prepare.PrepareDatabase(1, 1);
}

void ConfigWindowTest::SetUp() {
    DatabaseTest::SetUp();
    EnsureApplication();
    // The windows keep their places in the settings file: the test's own.
    quillon::SetProgramFolder(QString::fromStdString(Dir.string()));
    workPath = NewDatabase("work.gdb");
    configPath = NewConfigDatabase();
    // The Cyrillic table is created through a separate dialect-3 attachment before the test's own
    // connection opens.
    testdb::RunInDialect3(workPath, {"create table \"" + kCyrTable + "\" (ID integer, \"" + kCyrColumn + "\" varchar(20))"});
    work = testdb::OpenConnection(workPath);
    Work("create table CUSTOMERS (ID integer not null primary key, NAME varchar(30))");
    Work("create table ORDERS (ID integer not null primary key, CUSTOMER_ID integer, AMOUNT integer, "
         "NOTE varchar(10), constraint FK_ORDERS_CUSTOMER foreign key (CUSTOMER_ID) references CUSTOMERS (ID))");
    Work("create table SINGLE (ID integer)");
    config = testdb::OpenConnection(configPath);
    Cfg("insert into DD_OBJECTS (ID, NAME) values (1, 'Sender')");
    Cfg("insert into DD_OBJECTS (ID, NAME) values (2, 'Receiver')");
    Cfg("insert into DD_REPL_ITEMS (ID, DESCR, PUBLISHER_ID, SUBSCRIBER_ID) values (1, 'Item', 1, 2)");
    Cfg("insert into DD_PUBLICATIONS (ID, NAME) values (1, 'Flow')");
    Cfg("insert into DD_SUBSCRIPTIONS (ID, PUBLICATION_ID, REP_ITEM_ID) values (1, 1, 1)");
}

void ConfigWindowTest::TearDown() {
    // Connections are released before the folder that holds their files is removed.
    work = {};
    config = {};
    quillon::SetProgramFolder(QString());
    DatabaseTest::TearDown();
}

std::vector<std::string> ConfigWindowTest::CommittedRows(const std::string& sql) {
    // A fresh connection with its own transaction sees only committed data, so rows the windows
    // posted without committing do not show here.
    testdb::Connection other = testdb::OpenConnection(configPath);
    return testdb::Rows(other, sql);
}
