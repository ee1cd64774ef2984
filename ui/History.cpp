/*
 * Shows one replication item's export history from DD_REPL_HISTORY in a grid. The item's id comes
 * from a callback that is called each time a row is posted. The window registers itself in
 * History_fm and clears it when it closes or is destroyed. It widens itself to fit the columns,
 * and it closes only after a pending edit has been posted.
 */
#include "ui/History.h"

#include <QHeaderView>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>

#include "dbaccess/EnhFields.h"
#include "ui/Application.h"
#include "ui/Help.h"
#include "ui/DataSetDefs.h"
#include "ui/DataSetModel.h"
#include "ui/PendingEdit.h"
#include "ui/WindowPlace.h"
#include "ui_History.h"

THistory_fm* History_fm = nullptr;

THistory_fm::THistory_fm(const quillon::TDatabases& dbs, std::function<TFIBVariant()> currentItemId, QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::THistory_fm>()), FCurrentItemId(std::move(currentItemId)) {
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setAttribute(Qt::WA_DeleteOnClose);
    History_fm = this;

    quillon::AttachDataSet(History_qr, dbs.Config, dbs.ConfigTr);
    // The %filter and %sorts placeholders are filled by the two macro values set below.
    quillon::SetTableStatements(History_qr, "DD_REPL_HISTORY",
                                {"ID", "BEG_LOG_ID", "END_LOG_ID", "REPL_DATE", "REPL_ITEM_ID"}, "%filter\n%sorts");
    History_qr.SetRefreshSQL(
        "select ID, BEG_LOG_ID, END_LOG_ID, REPL_DATE, REPL_ITEM_ID\nfrom DD_REPL_HISTORY\n"
        "where (ID = ?old_ID)and(REPL_ITEM_ID=:ItemsId)");
    History_qr.MacroByName(0, "filter")->SetValue("where (REPL_ITEM_ID=:ItemsId)");
    History_qr.MacroByName(0, "sorts")->SetValue("order by repl_item_id, repl_date");
    History_qr.KeyField = "ID";
    History_qr.KeyGenerator = "GEN_DD_REPL_HISTORY_KOD";
    History_qr.AutoCommit = true;
    quillon::AddIntegerField(History_qr, "ID");
    quillon::AddIntegerField(History_qr, "BEG_LOG_ID", true);
    quillon::AddIntegerField(History_qr, "END_LOG_ID", true);
    History_qr.AddField(std::make_unique<TEnhDateTimeField>()).SetFieldName("REPL_DATE");
    History_qr.FieldByName("REPL_DATE").Required = true;
    quillon::AddIntegerField(History_qr, "REPL_ITEM_ID");
    // Every posted row is stamped with the item id read at that moment, not at construction.
    History_qr.BeforePost = [this](TFIBDataSet& ds) { History_qrBeforePost(ds); };

    auto* model = new TDataSetModel(&History_qr, this);
    model->SetColumns({{"REPL_DATE", "Export time"},
                       {"BEG_LOG_ID", "Start operation Id"},
                       {"END_LOG_ID", "Finish operation Id"}});
    ui->DBGrid1->SetDataSetModel(model);
    ui->DBGrid1->verticalHeader()->hide();
    ui->DBGrid1->setWordWrap(false);
    // The columns are re-fitted whenever the rows are reloaded or a cell changes.
    connect(model, &QAbstractItemModel::modelReset, ui->DBGrid1, &QTableView::resizeColumnsToContents);
    connect(model, &QAbstractItemModel::dataChanged, ui->DBGrid1, &QTableView::resizeColumnsToContents);
    FitColumns();
    quillon::KeepWindowPlace(this, "History");
    quillon::AddHelpKey(this, quillon::helpcontext::kMainWindow);
}

void THistory_fm::FitColumns() {
    // The designed width holds the three columns only in a small font; the window widens
    // so that each shows whole, the finish operation (where the next export starts) too.
    TDBGrid* grid = ui->DBGrid1;
    const QHeaderView* header = grid->horizontalHeader();
    // The focus-frame margin is counted on both sides, plus one pixel. For example, a margin of 2
    // gives 2*(2+1)+1 = 7.
    const int cellMargin = 2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid) + 1) + 1;
    // The widest date-and-time text sets a floor for the first column's width.
    const int time = grid->fontMetrics().horizontalAdvance(QStringLiteral("0000-00-00 00:00:00")) + cellMargin;
    int columns = std::max(header->sectionSizeHint(0), time);
    for (int c = 1; c < header->count(); ++c) columns += header->sectionSizeHint(c);
    const QMargins margins = layout()->contentsMargins();
    const int needed = columns + 2 * grid->frameWidth() + grid->verticalScrollBar()->sizeHint().width() +
                       margins.left() + margins.right();
    // The window only ever widens; a wider saved or designed width is kept.
    resize(std::max(width(), needed), height());
}

THistory_fm::~THistory_fm() {
    if (History_fm == this) History_fm = nullptr;
}

void THistory_fm::History_qrBeforePost(TFIBDataSet& DataSet) {
    DataSet.FieldByName("REPL_ITEM_ID").SetValue(FCurrentItemId());
}

void THistory_fm::done(int result) {
    // If the pending edit cannot be posted, the dialog stays open with its data.
    if (!quillon::PostPendingEdit(History_qr)) return;
    FormClose();
    QDialog::done(result);
}

// Closes the dataset and clears History_fm, so a later request opens a new window.
void THistory_fm::FormClose() {
    History_qr.Close();
    if (History_fm == this) History_fm = nullptr;
}
