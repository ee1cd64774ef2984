// Opening the flow configuration window on a work database with many tables, typing a
// lookup table name into it, and Add All, on embedded databases.
//   flowcfg_bench [TABLES] [--forced-writes]
// The work database gets TABLES tables of eight columns (one referencing the table before
// it); the flow carries a third of them whole and a third with two columns. Prints the
// seconds to open the window (best and median of several openings), the same check states
// counted with two queries per table for comparison, the milliseconds per keystroke of a
// 31-character name, and the seconds Add All takes.
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "fib/FIBCreateDatabase.h"
#include "schema/ConfigSchema.h"
#include "tests/support/TestDatabases.h"
#include "ui/FlowCfg.h"
#include "ui/DataSetDefs.h"
#include "ui_FlowCfg.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

std::string Table(int i) {
    char name[16];
    std::snprintf(name, sizeof name, "T%04d", i);
    return name;
}

// The check states as the window's opening once counted them: for each table of the flow,
// its column rows and the table's columns, each through its dataset reopened.
int CountPerTable(TFlowCfg_fm& w, const std::vector<std::string>& tables) {
    int grayed = 0;
    for (const auto& table : tables) {
        if (!w.Tables_qr.Locate("NAME", TFIBVariant{table}, TLocateOptions{true})) continue;
        quillon::ReopenWithParam(w.Fields_qr, "TableId", w.Tables_qr.FieldByName("ID").Value());
        quillon::ReopenWithParam(w.Fields_lb_qr, "TableName", table);
        grayed += w.Fields_qr.RecordCount() != w.Fields_lb_qr.RecordCount() ? 1 : 0;
    }
    return grayed;
}

}  // namespace

int main(int argc, char** argv) {
    int tables = 300;
    bool forcedWrites = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--forced-writes") == 0) forcedWrites = true;
        else tables = std::max(1, std::atoi(argv[i]));
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const auto dir = std::filesystem::temp_directory_path() / ("quillon-flowcfg-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);

    TFIBCreateOptions options;
    options.ForcedWrites = forcedWrites;
    const std::string workPath = (dir / "work.gdb").string();
    fib::CreateDialect1Database(workPath, options);
    const std::string configPath = (dir / "config.gdb").string();
    configschema::CreateDatabase(configPath, testdb::kUser, testdb::kPassword, forcedWrites);

    std::printf("Creating %d tables...\n", tables);
    auto work = testdb::OpenConnection(workPath);
    std::vector<std::string> names;
    for (int i = 0; i < tables; ++i) {
        names.push_back(Table(i));
        std::string sql = "create table " + Table(i) +
                          " (ID integer not null primary key, NAME varchar(40), CODE varchar(10), QTY integer, "
                          "PRICE double precision, MADE date, NOTE varchar(100), PARENT_ID integer";
        if (i > 0) sql += ", constraint FK_" + Table(i) + " foreign key (PARENT_ID) references " + Table(i - 1) + " (ID)";
        testdb::Exec(work, sql + ")");
    }
    auto config = testdb::OpenConnection(configPath);
    testdb::Exec(config, "insert into DD_PUBLICATIONS (ID, NAME) values (1, 'Bench')");
    for (int i = 0; i < tables; ++i) {
        if (i % 3 == 2) continue;
        testdb::Exec(config, "insert into DD_TABLES (ID, NAME, PUBLICATION_ID) values (" + std::to_string(i + 1) +
                                 ", '" + Table(i) + "', 1)");
        const char* all[] = {"ID", "NAME", "CODE", "QTY", "PRICE", "MADE", "NOTE", "PARENT_ID"};
        const int columns = i % 3 == 0 ? 8 : 2;
        for (int c = 0; c < columns; ++c)
            testdb::Exec(config, "insert into DD_FIELDS (ID, NAME, TABLE_ID) values (" +
                                     std::to_string(i * 10 + c + 1) + ", '" + all[c] + "', " +
                                     std::to_string(i + 1) + ")");
    }
    testdb::Exec(config, "set generator GEN_DD_TABLES_KOD to " + std::to_string(tables + 1));
    testdb::Exec(config, "set generator GEN_DD_FIELDS_KOD to " + std::to_string(tables * 10 + 10));
    const quillon::TDatabases dbs{*work.db, *work.tr, *config.db, *config.tr};

    // Opening: what the opener does, then the window's own filling of its lists.
    std::vector<double> openings;
    for (int run = 0; run < 7; ++run) {
        const auto start = Clock::now();
        TFlowCfg_fm w(dbs);
        w.OpenFlow(1);
        w.FormActivate();
        openings.push_back(Seconds(start));
        if (w.ui->Tables_lb->Count() != tables) std::printf("unexpected table count %d\n", w.ui->Tables_lb->Count());
    }
    std::sort(openings.begin(), openings.end());
    std::printf("open window, %d tables: best %.3f s, median %.3f s\n", tables, openings.front(),
                openings[openings.size() / 2]);

    TFlowCfg_fm w(dbs);
    w.OpenFlow(1);
    w.FormActivate();
    {
        const auto start = Clock::now();
        const int grayed = CountPerTable(w, names);
        std::printf("same states counted with two queries per table: %.3f s (%d grayed)\n", Seconds(start), grayed);
    }

    // Typing a lookup table name into a configured column, one keystroke at a time.
    w.ui->Tables_lb->setCurrentRow(0);
    w.ui->Fields_lb->setCurrentRow(w.ui->Fields_lb->Count() - 1);
    const std::string column = w.ui->Fields_lb->currentItem()->text().toStdString();
    QLineEdit* edit = w.ui->RefTable_ed->lineEdit();
    edit->clear();
    const std::string typed = "TABLE_NAME_OF_THIRTY_ONE_CHARS_";
    double slowest = 0;
    const auto typing = Clock::now();
    for (int i = 0; i < 31; ++i) {
        const auto key = Clock::now();
        edit->insert(QString(QChar(typed[static_cast<std::size_t>(i)])));
        slowest = std::max(slowest, Seconds(key));
    }
    const double total = Seconds(typing);
    const std::string stored = testdb::Value(
        config, "select REF_TABLE_NAME from DD_FIELDS where TABLE_ID = 1 and NAME = '" + column + "'");
    std::printf("typing a 31-character lookup name: %.2f ms per keystroke, slowest %.2f ms, stored \"%s\"\n",
                total * 1000 / 31, slowest * 1000, stored.c_str());

    {
        const auto start = Clock::now();
        w.AddAll_btClick();
        const long long rows = testdb::IntValue(config, "select count(*) from DD_FIELDS");
        std::printf("Add All: %.3f s (%lld column rows)\n", Seconds(start), rows);
    }
    w.CloseAll();
    work = {};
    config = {};
    std::filesystem::remove_all(dir);
    return 0;
}
