#pragma once
// The main window connected to fresh databases, with the input box answered from a list
// and the replicator's file in the test's folder.
#include <QStringList>

#include <deque>
#include <optional>

#include "tests/desktop/DesktopFixture.h"
#include "ui/DBGrid.h"
#include "ui/DataSetModel.h"
#include "ui/DialogSeams.h"
#include "ui_Main.h"

class MainWindowTest : public DesktopTest {
protected:
    void SetUp() override {
        DesktopTest::SetUp();
        Config = NewConfigDatabase();
        LogInForm = Login.get();
        Main->Replicator1.FileName = (Dir / "transfer.swp").string();
    }
    void TearDown() override {
        LogInForm = nullptr;
        DesktopTest::TearDown();
    }

    // The connect step of the login dialog, as the operator runs it.
    void ConnectTo(const std::string& work) {
        Fill(work);
        Login->ConfigDbName = QString::fromStdString(Config);
        Login->btOkClick();
        ASSERT_EQ(Login->Tag, 0) << (Messages.empty() ? "" : Messages.back());
    }

    TDataSetModel& Model(TDBGrid* grid) { return *grid->DataSetModel(); }
    QString Cell(TDBGrid* grid, int row, int column) {
        return Model(grid).data(Model(grid).index(row, column)).toString();
    }
    // Every row of a grid, its cells joined by '|'.
    QStringList GridRows(TDBGrid* grid) {
        QStringList rows;
        for (int r = 0; r < Model(grid).rowCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < Model(grid).columnCount(); ++c) cells << Cell(grid, r, c);
            rows << cells.join('|');
        }
        return rows;
    }
    // Appends a row and types its cells, column by column, as the grid's editor would.
    // Leaves the row (posting it) unless told otherwise.
    void TypeRow(TDBGrid* grid, const QStringList& cells, bool leave = true) {
        TDataSetModel& m = Model(grid);
        ASSERT_TRUE(m.insertRow(m.rowCount()));
        const int row = m.DataSet()->CurrentRow();
        grid->setCurrentIndex(m.index(row, 0));
        for (int c = 0; c < cells.size(); ++c) ASSERT_TRUE(m.setData(m.index(row, c), cells[c]));
        if (leave) grid->LeaveRow();
    }
    void SelectRow(TDBGrid* grid, int row) { grid->setCurrentIndex(Model(grid).index(row, 0)); }

    // What another program sees in the configuration database: only committed rows.
    std::vector<std::string> CommittedRows(const std::string& sql) {
        auto c = testdb::OpenConnection(Config);
        return testdb::Rows(c, sql);
    }

    std::string Config;
    // Answers of the input box, in order; nothing stands for Cancel.
    std::deque<std::optional<QString>> InputAnswers;
    std::vector<quillon::TInputRequest> Asked;
    quillon::TScopedDialogAnswers Dialogs{nullptr, [this](const quillon::TInputRequest& request) {
                                              Asked.push_back(request);
                                              std::optional<QString> answer;
                                              if (InputAnswers.empty()) return answer;
                                              answer.swap(InputAnswers.front());
                                              InputAnswers.pop_front();
                                              return answer;
                                          }};
};
