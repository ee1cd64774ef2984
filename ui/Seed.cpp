/*
 * A dialog that writes a snapshot of an item's tables to a chosen log-transport file. The
 * constructor lists the item's tables, all ticked. The write runs through the given operation
 * runner, which points the replicator's FileName at the chosen file for the call and then reports
 * the outcome.
 */
#include "ui/Seed.h"

#include <QFileInfo>

#include "dbaccess/MessageDlg.h"
#include "engine/ItemTables.h"
#include "engine/Replicator.h"
#include "ui/Application.h"
#include "ui/DialogSeams.h"
#include "ui/Help.h"
#include "ui/ScreenText.h"
#include "ui/Settings.h"
#include "ui/WindowPlace.h"
#include "ui_Seed.h"

TSeed_fm* Seed_fm = nullptr;

TSeed_fm::TSeed_fm(TReplicator& replicator, std::int32_t item, const std::string& itemName, TOperationRunner run,
                   QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::TSeed_fm>()), FReplicator(replicator), FItem(item),
      FRun(std::move(run)) {
    ui->setupUi(this);
    setAttribute(Qt::WA_DeleteOnClose);
    Seed_fm = this;
    setWindowTitle("Seed the receiver of \"" + quillon::FromWin1251(itemName) + "\"");
    try {
        // If reading the tables fails, the error is shown and the dialog still opens with an empty
        // list, where Write then asks for a ticked table.
        for (const auto& table : itemtables::ReadItemTables(replicator.ConfigDB(), replicator.CfgTran(), item))
            ui->lsTables->AddItem(quillon::FromWin1251(table.Name), Qt::Checked);
    } catch (const std::exception& e) {
        quillon::ShowException(e);
    }
    if (ui->lsTables->Count() > 0) ui->lsTables->SetItemIndex(0);
    connect(ui->btBrowse, &QPushButton::clicked, this, &TSeed_fm::btBrowseClick);
    connect(ui->btWrite, &QPushButton::clicked, this, &TSeed_fm::btWriteClick);
    connect(ui->btClose, &QPushButton::clicked, this, &QDialog::close);
    quillon::KeepWindowPlace(this, "Seed");
    quillon::AddHelpKey(this, quillon::helpcontext::kSeed);
}

TSeed_fm::~TSeed_fm() {
    if (Seed_fm == this) Seed_fm = nullptr;
}

void TSeed_fm::btBrowseClick() {
    const QString folder = QFileInfo(quillon::FromDbName(FReplicator.TransportFileName())).path();
    if (const auto file = quillon::AskOutputFile(this, folder)) {
        FFile = *file;
        ui->edFile->setText(quillon::FromDbName(FFile));
    }
}

void TSeed_fm::btWriteClick() {
    // All ticked: the whole item, so that its exports continue after the snapshot.
    std::vector<std::string> tables;
    bool all = true;
    for (int i = 0; i < ui->lsTables->Count(); ++i) {
        if (ui->lsTables->Checked(i)) tables.push_back(quillon::ToWin1251(ui->lsTables->item(i)->text()));
        else all = false;
    }
    if (tables.empty()) {
        msgdlg::MessageDlg("Tick at least one table.", mtWarning, Buttons(mbOK));
        return;
    }
    if (all) tables.clear();
    // With no file chosen yet, the file dialog is offered; if it is cancelled FFile stays empty
    // and nothing runs.
    if (FFile.empty()) btBrowseClick();
    if (FFile.empty()) return;
    bool written = false, ran = false;
    ui->btWrite->setEnabled(false);
    // The runner may not call the lambda at all; ran then stays false and the dialog reports
    // nothing.
    FRun([&] {
        ran = true;
        // The replicator's own file name is restored after the call, so later exports still write
        // to their usual file.
        const std::string previous = FReplicator.FileName;
        FReplicator.FileName = FFile;
        written = snapshot::CreateSnapshot(FReplicator, nullptr, FItem, tables, Outcome);
        FReplicator.FileName = previous;
    });
    ui->btWrite->setEnabled(true);
    if (!ran) return;
    if (!written) {
        ui->lbResult->setText("Nothing was written.");
        msgdlg::MessageDlg("Could not write the snapshot to " + FFile + ":\n" + FReplicator.LastError(), mtError, Buttons(mbOK));
        return;
    }
    QString text = "Log-transport file: " + quillon::FromDbName(FFile) + "\n" +
                   QString::fromStdString(snapshot::SummaryText(FItem, Outcome)) +
                   ".\nImport it at the receiver to give it these rows.";
    if (const std::string skipped = snapshot::SkippedText(Outcome); !skipped.empty())
        text += "\n" + QString::fromStdString(skipped);
    ui->lbResult->setText(text);
    // A second snapshot goes to a file chosen again.
    FFile.clear();
    ui->edFile->clear();
}
