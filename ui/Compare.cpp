/*
 * Compares the work database with the receiver named in the window, shows the counts per table and
 * a total row, and can write a repair file. Run disables the buttons and opens the receiver with
 * the work database's login. It then hands compare::Compare or CompareWithRepairFile to the
 * operation runner, stores the outcome in Result, and ShowResult fills the grid and the summary.
 * Repair is enabled only after a comparison found a difference, and editing the receiver's path
 * disables it again.
 */
#include "ui/Compare.h"

#include <QFileInfo>
#include <QHeaderView>

#include "dbaccess/MessageDlg.h"
#include "fib/FIBDatabase.h"
#include "ui/Application.h"
#include "ui/DialogSeams.h"
#include "ui/Help.h"
#include "ui/OperationLock.h"
#include "ui/ScreenText.h"
#include "ui/Settings.h"
#include "ui/WindowPlace.h"
#include "ui_Compare.h"

TCompare_fm* Compare_fm = nullptr;

namespace {

// The column order must match the counts Cells produces.
const QStringList kColumns = {"Table",         "Equal",          "Differing",          "Missing at\nthe receiver",
                              "Extra at\nthe receiver", "Under another\nidentity", "Not yet\nexported",
                              "Waiting at\nthe receiver"};

// Makes the table's name and then its seven counts, in kColumns order.
QStringList Cells(const QString& table, const compare::TTableComparison& t) {
    QStringList cells{table};
    for (const std::int64_t n : {t.Equal, t.Differing, t.Missing, t.Extra, t.IdentityMismatch, t.NotExported, t.Waiting})
        cells << QString::number(n);
    return cells;
}

}  // namespace

TCompare_fm::TCompare_fm(quillon::TDatabases databases, std::int32_t item, const std::string& itemName,
                         TOperationRunner run, QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::TCompare_fm>()), FDatabases(databases), FItem(item),
      FRun(std::move(run)) {
    ui->setupUi(this);
    setAttribute(Qt::WA_DeleteOnClose);
    Compare_fm = this;
    setWindowTitle("Compare \"" + quillon::FromWin1251(itemName) + "\" with its receiver");
    ui->lbSenderName->setText(quillon::FromDbName(databases.Work.DatabaseName()));
    ui->grTables->setColumnCount(static_cast<int>(kColumns.size()));
    ui->grTables->setHorizontalHeaderLabels(kColumns);
    ui->grTables->verticalHeader()->hide();
    ui->grTables->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    // Stays off until a comparison has found a difference.
    ui->btRepair->setEnabled(false);
    connect(ui->btBrowse, &QPushButton::clicked, this, &TCompare_fm::btBrowseClick);
    connect(ui->btCompare, &QPushButton::clicked, this, &TCompare_fm::btCompareClick);
    connect(ui->btRepair, &QPushButton::clicked, this, &TCompare_fm::btRepairClick);
    connect(ui->btClose, &QPushButton::clicked, this, &QDialog::close);
    // Any edit of the path disables repair, so it is offered only for the receiver last compared.
    connect(ui->edReceiver, &QLineEdit::textChanged, this, [this] { ui->btRepair->setEnabled(false); });
    quillon::KeepWindowPlace(this, "Compare");
    quillon::AddHelpKey(this, quillon::helpcontext::kCompare);
}

TCompare_fm::~TCompare_fm() {
    if (Compare_fm == this) Compare_fm = nullptr;
}

void TCompare_fm::btBrowseClick() {
    const auto chosen = quillon::ExecuteOpenFile(
        this, {ui->edReceiver->text(), {"Firebird databases (*.gdb *.fdb)", "All files (*)"}, 0});
    if (chosen) ui->edReceiver->setText(*chosen);
}

void TCompare_fm::btCompareClick() { Run({}); }

void TCompare_fm::btRepairClick() {
    // Offers the folder of the sender's database as the starting place.
    const auto file = quillon::AskOutputFile(this, QFileInfo(ui->lbSenderName->text()).path());
    // Appends to the summary only after a successful run. RepairOperations comes from the
    // comparison just made.
    if (file && Run(*file))
        ui->lbResult->setText(ui->lbResult->text() +
                              QString("\nRepair file %1 written (%2 operation(s)): import it at the receiver.")
                                  .arg(quillon::FromDbName(*file))
                                  .arg(Result.RepairOperations));
}

bool TCompare_fm::Run(const std::string& repairFile) {
    const QString receiverPath = ui->edReceiver->text().trimmed();
    if (receiverPath.isEmpty()) {
        msgdlg::MessageDlg("Name the receiver's database first.", mtWarning, Buttons(mbOK));
        ui->edReceiver->setFocus();
        return false;
    }
    std::string failure;
    bool done = false;
    // Disables the buttons so a second run cannot start while this one works.
    for (QWidget* w : {static_cast<QWidget*>(ui->btCompare), static_cast<QWidget*>(ui->btRepair),
                       static_cast<QWidget*>(ui->btBrowse)})
        w->setEnabled(false);
    // The code after this call reads done, failure and Result, all of which only the function
    // sets.
    FRun([&] {
        try {
            TFIBDatabase receiver;
            receiver.SetDatabaseName(quillon::ToDbName(receiverPath));
            // The receiver takes the work database's connection parameters.
            receiver.DBParams() = FDatabases.Work.DBParams();  // the work database's login
            receiver.Open();
            compare::TRequest request;
            request.Item = FItem;
            const compare::TSides sides{&FDatabases.Work, &receiver, &FDatabases.Config, &FDatabases.ConfigTr};
            // Progress text goes to the result label, and KeepPainted keeps the window drawn
            // during the work.
            const auto progress = [this](const std::string& text) {
                ui->lbResult->setText(quillon::FromWin1251(text));
                quillon::TOperationLock::KeepPainted();
            };
            // An empty repairFile means a plain comparison. Otherwise the repair file is written
            // to that path.
            Result = repairFile.empty() ? compare::Compare(sides, request, progress)
                                        : compare::CompareWithRepairFile(sides, request, repairFile, progress);
            done = true;
        } catch (const std::exception& e) {
            // Only the exception's text is kept. The message box after the runner returns shows
            // it.
            failure = e.what();
        }
    });
    // Repair is not turned back on here. ShowResult turns it on on success, and after a failure it
    // stays off.
    ui->btCompare->setEnabled(true);
    ui->btBrowse->setEnabled(true);
    if (!done) {
        // If the function neither finished nor threw, the label is cleared and no box is shown.
        ui->lbResult->setText(failure.empty() ? QString() : "Could not compare.");
        if (!failure.empty())
            msgdlg::MessageDlg("Could not compare with " + quillon::ToWin1251(receiverPath) + ":\n" + failure, mtError,
                       Buttons(mbOK));
        return false;
    }
    ShowResult();
    return true;
}

void TCompare_fm::ShowResult() {
    // Empties the grid first, so rows from an earlier comparison do not remain.
    ui->grTables->setRowCount(0);
    auto addRow = [this](const QStringList& cells) {
        const int row = ui->grTables->rowCount();
        ui->grTables->insertRow(row);
        for (int c = 0; c < cells.size(); ++c) {
            auto* cell = new QTableWidgetItem(cells[c]);
            // Right-aligns the counts, while the table's name in column 0 keeps its default
            // alignment.
            if (c > 0) cell->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            ui->grTables->setItem(row, c, cell);
        }
    };
    for (const auto& t : Result.Tables) addRow(Cells(quillon::FromWin1251(t.Table), t));
    // The total row always comes last.
    addRow(Cells("Total", Result.Totals()));
    ui->grTables->resizeColumnsToContents();
    const compare::TTableComparison total = Result.Totals();
    QString text = Result.Same() ? "Equal: the receiver holds what the sender holds."
                                 : "Different: the receiver does not hold what the sender holds. "
                                   "Write a repair file and import it at the receiver to make them equal.";
    // Operations still travelling are reported whether or not the sides are equal.
    if (total.NotExported || total.Waiting)
        text += QString("\n%1 operation(s) not yet exported and %2 waiting at the receiver have not arrived yet.")
                    .arg(total.NotExported)
                    .arg(total.Waiting);
    ui->lbResult->setText(text);
    ui->btRepair->setEnabled(!Result.Same());
}
