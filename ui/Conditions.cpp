#include "ui/Conditions.h"

#include <QFocusEvent>
#include <QHeaderView>

#include "ui/Application.h"
#include "ui/Help.h"
#include "ui/DataSetDefs.h"
#include "ui/DataSetModel.h"
#include "ui/PendingEdit.h"
#include "ui/ScreenText.h"
#include "ui/WindowPlace.h"
#include "ui_Conditions.h"

TConditions_fm* Conditions_fm = nullptr;

TConditions_fm::TConditions_fm(const quillon::TDatabases& dbs, std::function<TFIBVariant()> currentItemId,
                               QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::TConditions_fm>()), FCurrentItemId(std::move(currentItemId)) {
    ui->setupUi(this);
    setAttribute(Qt::WA_DeleteOnClose);
    Conditions_fm = this;

    // The catalogue pads names with blanks; the lookup shows and stores them trimmed.
    quillon::AttachDataSet(Tables_RDB_qr, dbs.Work, dbs.WorkTr);
    // The replication's own log tables take no condition.
    Tables_RDB_qr.SetSelectSQL(quillon::kUserRelationsSQL);
    quillon::AddStringField(Tables_RDB_qr, "RDB$RELATION_NAME", 31);

    // The select names only the filter macro: the rows come in the server's order.
    quillon::AttachDataSet(Conditions_qr, dbs.Config, dbs.ConfigTr);
    quillon::SetTableStatements(Conditions_qr, "DD_REPL_CONDITIONS", {"ID", "REPL_ITEMS_ID", "TABLE_NAME", "COND_TEXT"},
                                "%Filter");
    Conditions_qr.MacroByName(0, "filter")->SetValue("where (REPL_ITEMS_ID=:ItemsId)");
    TMacroParam& sorts = Conditions_qr.SelectMacros().Add();
    sorts.Name = "sorts";
    sorts.ParamType = 1;
    sorts.SetValue("order by Table_Name");
    Conditions_qr.KeyField = "ID";
    Conditions_qr.KeyGenerator = "GEN_DD_REPL_CONDITIONS_KOD";
    Conditions_qr.AutoCommit = true;
    quillon::AddIntegerField(Conditions_qr, "ID");
    quillon::AddIntegerField(Conditions_qr, "REPL_ITEMS_ID");
    quillon::AddStringField(Conditions_qr, "TABLE_NAME", 31, true);
    quillon::AddStringField(Conditions_qr, "COND_TEXT", 32000);
    quillon::AddLookupField(Conditions_qr, "Table", Tables_RDB_qr, "TABLE_NAME", "RDB$RELATION_NAME",
                            "RDB$RELATION_NAME", 31, false);
    Conditions_qr.AfterScroll = [this](TFIBDataSet& ds) { Conditions_qrAfterScroll(ds); };
    Conditions_qr.BeforePost = [this](TFIBDataSet& ds) { Conditions_qrBeforePost(ds); };

    auto* model = new TDataSetModel(&Conditions_qr, this);
    model->SetColumns({{"Table", "Table name"}});
    ui->DBGrid1->SetDataSetModel(model);
    ui->DBGrid1->verticalHeader()->hide();
    ui->DBGrid1->horizontalHeader()->setStretchLastSection(true);
    // With no row left the text box shows nothing.
    connect(model, &QAbstractItemModel::rowsRemoved, this, [this] {
        if (Conditions_qr.IsEmpty()) ui->edSQL->clear();
    });
    ui->edSQL->installEventFilter(this);
    ui->edSQL->setTabChangesFocus(true);  // Tab goes on to the next control, as in the grid
    quillon::KeepWindowPlace(this, "Conditions");
    quillon::AddHelpKey(this, quillon::helpcontext::kConditions);
}

TConditions_fm::~TConditions_fm() {
    ui->edSQL->removeEventFilter(this);
    if (Conditions_fm == this) Conditions_fm = nullptr;
}

bool TConditions_fm::eventFilter(QObject* watched, QEvent* event) {
    // A context menu of the text box takes the focus only for a moment.
    if (watched == ui->edSQL && event->type() == QEvent::FocusOut &&
        static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason)
        edSQLExit();
    return QDialog::eventFilter(watched, event);
}

void TConditions_fm::Conditions_qrAfterScroll(TFIBDataSet& DataSet) {
    ui->edSQL->setPlainText(quillon::FromWin1251(DataSet.FieldByName("COND_TEXT").AsString()));
}

void TConditions_fm::Conditions_qrBeforePost(TFIBDataSet& DataSet) {
    DataSet.FieldByName("REPL_ITEMS_ID").SetValue(FCurrentItemId());
}

void TConditions_fm::edSQLExit() {
    if (!Conditions_qr.Active() || Conditions_qr.CurrentRow() < 0) return;
    try {
        const std::string text = quillon::ToWin1251Exact(ui->edSQL->toPlainText());
        Conditions_qr.Edit();
        Conditions_qr.FieldByName("COND_TEXT").SetAsString(text);
        Conditions_qr.Post();
    } catch (const std::exception& error) {
        quillon::ShowException(error);
    }
}

bool TConditions_fm::TextChanged() const {
    return Conditions_qr.Active() && Conditions_qr.CurrentRow() >= 0 &&
           quillon::ToWin1251(ui->edSQL->toPlainText()) !=
               Conditions_qr.FieldByName("COND_TEXT").AsString();
}

void TConditions_fm::done(int result) {
    // Text typed and not yet saved (the window closed from the text box) is saved first;
    // a row the server refuses keeps the window open.
    if (TextChanged()) {
        edSQLExit();
        if (Conditions_qr.State() != TDataSetState::dsBrowse) return;
    }
    if (!quillon::PostPendingEdit(Conditions_qr)) return;
    FormClose();
    QDialog::done(result);
}

void TConditions_fm::FormClose() {
    Conditions_qr.Close();
    Tables_RDB_qr.Close();
    if (Conditions_fm == this) Conditions_fm = nullptr;
}
