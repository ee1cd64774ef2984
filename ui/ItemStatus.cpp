/*
 * A dialog showing a status report. btRefreshClick builds a fresh StatusReport from the
 * replicator's work side and configuration side. It then fills a table with one row per item and a
 * text box with the full report. The names given to the constructor are kept in Report so that
 * each refresh can copy them into the new report.
 */
#include "ui/ItemStatus.h"

#include <QFontDatabase>
#include <QHeaderView>

#include "ui/Application.h"
#include "ui/Help.h"
#include "ui/WindowPlace.h"
#include "ui_ItemStatus.h"

TItemStatus_fm* ItemStatus_fm = nullptr;

TItemStatus_fm::TItemStatus_fm(TReplicator& replicator, const std::string& database, const std::string& configDatabase,
                               QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::TItemStatus_fm>()), FReplicator(replicator) {
    ui->setupUi(this);
    setAttribute(Qt::WA_DeleteOnClose);
    ItemStatus_fm = this;
    Report.Database = database;
    Report.ConfigDatabase = configDatabase;
    // Headers of two short lines, so that every column fits the window.
    const QStringList columns = {"Item",          "Sender \xE2\x86\x92\nreceiver", "Last export",     "Last exported\noperations",
                                 "Not exported\nyet", "Waiting\nhere",                "Failed\nhere", "Conflicts\nhere"};
    ui->grItems->setColumnCount(static_cast<int>(columns.size()));
    ui->grItems->setHorizontalHeaderLabels(columns);
    ui->grItems->verticalHeader()->hide();
    // Spare width goes to the item's name; a cut name shows whole under the pointer.
    ui->grItems->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    ui->grItems->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    ui->edReport->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    connect(ui->btRefresh, &QPushButton::clicked, this, &TItemStatus_fm::btRefreshClick);
    connect(ui->btClose, &QPushButton::clicked, this, &QDialog::close);
    quillon::KeepWindowPlace(this, "ItemStatus");
    quillon::AddHelpKey(this, quillon::helpcontext::kStatus);
    btRefreshClick();
}

TItemStatus_fm::~TItemStatus_fm() {
    if (ItemStatus_fm == this) ItemStatus_fm = nullptr;
}

void TItemStatus_fm::btRefreshClick() {
    statusreport::StatusReport report;
    report.Database = Report.Database;
    report.ConfigDatabase = Report.ConfigDatabase;
    try {
        statusreport::ReadWorkSide(FReplicator, report);
        statusreport::ReadConfigSide(FReplicator, report, std::nullopt, true);
    } catch (const std::exception& e) {
        quillon::ShowException(e);
    }
    // The report is kept even when reading threw, so the window shows whatever was read before the
    // failure.
    Report = std::move(report);
    ui->lbHealth->setText(Report.Healthy() ? "Healthy: nothing needs the operator."
                                           : QString::fromStdString("Needs the operator: " + Report.Problems.front() +
                                                                    (Report.Problems.size() > 1 ? " (and more below)" : "")));
    // Rows are rebuilt from Report on every refresh; setRowCount first adds or drops rows to match
    // the item count.
    ui->grItems->setRowCount(static_cast<int>(Report.Items.size()));
    // An unknown count shows as an empty cell, unlike a known zero, which shows as 0.
    auto count = [](const std::optional<long long>& n) { return n ? QString::number(*n) : QString(); };
    for (int row = 0; row < ui->grItems->rowCount(); ++row) {
        const statusreport::ItemStatus& item = Report.Items[static_cast<std::size_t>(row)];
        // A snapshot or repair file takes operation ids below 0 and keeps the position it names.
        const QString exported = !item.Exported      ? QString()
                                 : item.FirstId < 0 ? QString("snapshot, continues after %1").arg(item.LastId)
                                                    : QString("%1 to %2").arg(item.FirstId).arg(item.LastId);
        // Examples: FirstId 101 and LastId 120 give "101 to 120"; FirstId -4 and LastId 120 give
        // "snapshot, continues after 120"; 3 conflicts with no held count give "3 (0 held)".
        const QString cells[] = {
            QString("%1 %2").arg(item.Id).arg(QString::fromStdString(item.Name)),
            QString("%1 \xE2\x86\x92 %2").arg(item.SenderId).arg(item.ReceiverId),
            item.Exported ? QString::fromStdString(item.LastExportTime).replace('T', ' ') : QString("never"),
            exported,
            count(item.NotExported),
            count(item.Waiting),
            count(item.Failed),
            item.Conflicts ? QString("%1 (%2 held)").arg(*item.Conflicts).arg(item.Held.value_or(0)) : QString(),
        };
        // The loop covers the eight header columns, matching the eight cells; setItem replaces the
        // cell left by the previous refresh.
        for (int c = 0; c < ui->grItems->columnCount(); ++c) {
            auto* cell = new QTableWidgetItem(cells[c]);
            if (c == 0) cell->setToolTip(cells[c]);
            if (c >= 4) cell->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);  // the counts
            ui->grItems->setItem(row, c, cell);
        }
    }
    // The text box gets the whole report, including every problem, while the health line names
    // only the first.
    ui->edReport->setPlainText(QString::fromStdString(statusreport::StatusText(Report, true)));
}
