#pragma once
// Windows that edit the configuration: a work database with customers and their orders
// (a foreign key between them), a one-column table and a table with a Cyrillic name; a
// configuration database with one data flow (ID 1) subscribed by one item (ID 1); a
// message handler that records every box.
#include <QApplication>

#include <string>
#include <vector>

#include "dbaccess/MessageDlg.h"
#include "tests/support/TestDatabases.h"
#include "ui/Databases.h"

// КЛИЕНТ and its column ИМЯ, in WIN1251.
inline const std::string kCyrTable = "\xCA\xCB\xC8\xC5\xCD\xD2";
inline const std::string kCyrColumn = "\xC8\xCC\xDF";

class ConfigWindowTest : public DatabaseTest {
protected:
    void SetUp() override;
    void TearDown() override;

    quillon::TDatabases Dbs() { return {*work.db, *work.tr, *config.db, *config.tr}; }
    void Cfg(const std::string& sql) { testdb::Exec(config, sql); }
    void Work(const std::string& sql) { testdb::Exec(work, sql); }
    std::vector<std::string> CfgRows(const std::string& sql) { return testdb::Rows(config, sql); }
    // Drops the table with the Cyrillic name (a name that needs quotes, which dialect 1 has not).
    void DropCyrillicTable();
    // Prepares the work database as database object 1 (after DropCyrillicTable: the
    // preparation refuses a name that needs quotes).
    void PrepareWork();
    long long CfgInt(const std::string& sql) { return testdb::IntValue(config, sql); }
    // Rows committed on the configuration database, as a second connection sees them.
    std::vector<std::string> CommittedRows(const std::string& sql);

    std::string workPath, configPath;
    testdb::Connection work, config;
    std::vector<TMessageRequest> boxes;
    TScopedMessageHandler handler{[this](const TMessageRequest& r) {
        boxes.push_back(r);
        return int(mrCancel);
    }};
};
