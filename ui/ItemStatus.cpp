#include "ui/ItemStatus.h"

#include <QFontDatabase>
#include <QHeaderView>
#include <QShortcut>

#include "ui/Application.h"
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
    ui->grItems->setColumnCount(5);
    ui->grItems->setHorizontalHeaderLabels(
        {"Item", "Sender \xE2\x86\x92 receiver", "Last export", "Last exported operations", "Not exported yet"});
    ui->grItems->verticalHeader()->hide();
    ui->grItems->horizontalHeader()->setStretchLastSection(true);
    ui->edReport->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    connect(ui->btRefresh, &QPushButton::clicked, this, &TItemStatus_fm::btRefreshClick);
    connect(ui->btClose, &QPushButton::clicked, this, &QDialog::close);
    quillon::KeepWindowPlace(this, "ItemStatus");
    auto* help = new QShortcut(QKeySequence::HelpContents, this);
    connect(help, &QShortcut::activated, this, [] { quillon::ShowHelpContext(2); });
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
        statusreport::ReadConfigSide(FReplicator, report, std::nullopt);
    } catch (const std::exception& e) {
        quillon::ShowException(e);
    }
    Report = std::move(report);
    ui->lbHealth->setText(Report.Healthy() ? "Healthy: nothing needs the operator."
                                           : QString::fromStdString("Needs the operator: " + Report.Problems.front() +
                                                                    (Report.Problems.size() > 1 ? " (and more below)" : "")));
    ui->grItems->setRowCount(static_cast<int>(Report.Items.size()));
    for (int row = 0; row < ui->grItems->rowCount(); ++row) {
        const statusreport::ItemStatus& item = Report.Items[static_cast<std::size_t>(row)];
        const QString cells[] = {
            QString("%1 %2").arg(item.Id).arg(QString::fromStdString(item.Name)),
            QString("%1 \xE2\x86\x92 %2").arg(item.SenderId).arg(item.ReceiverId),
            item.Exported ? QString::fromStdString(item.LastExportTime).replace('T', ' ') : QString("never"),
            item.Exported ? QString("%1 to %2").arg(item.FirstId).arg(item.LastId) : QString(),
            item.NotExported ? QString::number(*item.NotExported) : QString(),
        };
        for (int c = 0; c < 5; ++c) ui->grItems->setItem(row, c, new QTableWidgetItem(cells[c]));
    }
    ui->grItems->resizeColumnsToContents();
    ui->edReport->setPlainText(QString::fromStdString(statusreport::StatusText(Report, true)));
}
