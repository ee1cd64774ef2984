#include "tests/ui/ConfigWindowFixture.h"

#include <ibase.h>

#include "fib/FIBStatus.h"

namespace {

void EnsureApplication() {
    if (QApplication::instance()) return;
    // Window tests draw off screen, also when run outside CTest.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "test_ui";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
}

// Attaches with the database's SQL dialect switched to the given one.
isc_db_handle AttachWithDialect(const std::string& path, char dialect) {
    std::string dpb(1, static_cast<char>(isc_dpb_version1));
    auto add = [&dpb](char code, const std::string& value) {
        dpb += code;
        dpb += static_cast<char>(value.size());
        dpb += value;
    };
    add(isc_dpb_user_name, testdb::kUser);
    add(isc_dpb_password, testdb::kPassword);
    add(isc_dpb_lc_ctype, "WIN1251");
    dpb += static_cast<char>(isc_dpb_set_db_sql_dialect);
    dpb += static_cast<char>(1);
    dpb += dialect;
    ISC_STATUS_ARRAY status;
    isc_db_handle db = 0;
    isc_attach_database(status, 0, path.c_str(), &db, static_cast<short>(dpb.size()), dpb.data());
    CheckStatus(status);
    return db;
}

// Names with Cyrillic letters need quoted identifiers, which only dialect 3 has: the
// database is switched to dialect 3 for the statements and back to dialect 1.
void RunInDialect3(const std::string& path, const std::vector<std::string>& statements) {
    ISC_STATUS_ARRAY status;
    isc_db_handle db = AttachWithDialect(path, 3);
    isc_tr_handle tr = 0;
    isc_start_transaction(status, &tr, 1, &db, 0, nullptr);
    CheckStatus(status);
    for (const auto& sql : statements) {
        isc_dsql_execute_immediate(status, &db, &tr, 0, sql.c_str(), 3, nullptr);
        CheckStatus(status);
    }
    isc_commit_transaction(status, &tr);
    CheckStatus(status);
    isc_detach_database(status, &db);
    db = AttachWithDialect(path, 1);
    isc_detach_database(status, &db);
}

}  // namespace

void ConfigWindowTest::DropCyrillicTable() { RunInDialect3(workPath, {"drop table \"" + kCyrTable + "\""}); }

void ConfigWindowTest::SetUp() {
    DatabaseTest::SetUp();
    EnsureApplication();
    workPath = NewDatabase("work.gdb");
    configPath = NewConfigDatabase();
    RunInDialect3(workPath, {"create table \"" + kCyrTable + "\" (ID integer, \"" + kCyrColumn + "\" varchar(20))"});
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
    work = {};
    config = {};
    DatabaseTest::TearDown();
}

std::vector<std::string> ConfigWindowTest::CommittedRows(const std::string& sql) {
    testdb::Connection other = testdb::OpenConnection(configPath);
    return testdb::Rows(other, sql);
}
