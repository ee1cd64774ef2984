#include "ui/Publications.h"

#include <QHeaderView>
#include <QScreen>

#include <algorithm>

#include "ui/Application.h"
#include "ui/Help.h"
#include "ui/DataSetModel.h"
#include "ui/FlowCfg.h"
#include "ui/PendingEdit.h"
#include "ui/WindowPlace.h"
#include "ui_Publications.h"

TPublications_fm* Publications_fm = nullptr;

TPublications_fm::TPublications_fm(TFIBDataSet& qrPublic, const quillon::TDatabases& dbs, QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::TPublications_fm>()), FPublic(qrPublic), FDbs(dbs) {
    ui->setupUi(this);
    setAttribute(Qt::WA_DeleteOnClose);
    Publications_fm = this;
    Publications_ds = new TDataSetModel(&qrPublic, this);
    Publications_ds->SetColumns({{"NAME", "Name"}});
    ui->DBGrid1->SetDataSetModel(Publications_ds);
    ui->DBGrid1->verticalHeader()->hide();
    ui->DBGrid1->horizontalHeader()->setStretchLastSection(true);
    connect(ui->btConfigure, &QPushButton::clicked, this, &TPublications_fm::btConfigureClick);
    quillon::KeepWindowPlace(this, "Publications");
    quillon::AddHelpKey(this, quillon::helpcontext::kMainWindow);
}

void TPublications_fm::PlaceBeside(const QRect& mainFrame, const QRect& databases, int top) {
    // Beside the main window when the screen has room there, else over the items: never
    // over the databases list the operator reads the flows against.
    const QRect screen = this->screen() ? this->screen()->availableGeometry() : QRect();
    const int w = frameGeometry().width();
    int x = mainFrame.right() + 1;
    if (screen.isValid() && x + w > screen.right() + 1) x = std::max(databases.right() + 1, screen.right() + 1 - w);
    move(x, top);
}

TPublications_fm::~TPublications_fm() {
    if (Publications_fm == this) Publications_fm = nullptr;
}

void TPublications_fm::btConfigureClick() {
    // A flow typed but not yet posted gets its ID first.
    if (!FPublic.Active() || !quillon::PostPendingEdit(FPublic) || FPublic.CurrentRow() < 0) return;
    const TField& id = FPublic.FieldByName("ID");
    if (id.IsNull()) return;
    quillon::ShowFlowCfg(FDbs, id.AsInteger(), FPublic.FieldByName("NAME").AsString(), this);
}

void TPublications_fm::done(int result) {
    // A name typed into the grid is posted before the window goes; a refused one keeps it open.
    if (!quillon::PostPendingEdit(FPublic)) return;
    FormClose();
    QDialog::done(result);
}

void TPublications_fm::FormClose() {
    if (Publications_fm == this) Publications_fm = nullptr;
    if (OnClosed) OnClosed();
}
