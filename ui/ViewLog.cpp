#include "ui/ViewLog.h"

#include <QCloseEvent>
#include <QShortcut>

#include "dbaccess/EnhFields.h"
#include "ui/Application.h"
#include "ui/DataSetDefs.h"
#include "ui/DataSetModel.h"
#include "ui/Main.h"
#include "ui/ScreenText.h"
#include "ui_ViewLog.h"

TViewLog_fm* ViewLog_fm = nullptr;

namespace {

// The operations' select names no condition and no order; the item filter it carries is
// kept for the window's settings and unused.
void DefineLog(TEnhIBDataSet& log) {
    quillon::SetSelectStatement(log, "DD_TMP_LOG", {"ID", "TABLE_NAME", "OPER", "NOT_COMPLETE", "ERR_MESSAGE"});
    TMacroParam& filter = log.SelectMacros().Add();
    filter.Name = "filter";
    filter.ParamType = 1;
    filter.SetValue("where (REPL_ITEM_ID=:ItemsId)");
    TMacroParam& sorts = log.SelectMacros().Add();
    sorts.Name = "sorts";
    sorts.ParamType = 1;
    log.AutoCommit = true;
    quillon::AddIntegerField(log, "ID");
    quillon::AddStringField(log, "TABLE_NAME", 31);
    quillon::AddStringField(log, "OPER", 1);
    static_cast<TEnhIntegerField&>(quillon::AddIntegerField(log, "NOT_COMPLETE")).Attributes = 1;
    quillon::AddStringField(log, "ERR_MESSAGE", 1024);
}

void DefineValues(TEnhIBDataSet& values) {
    quillon::SetSelectStatement(values, "DD_TMP_LOG_VALUES", {"DD_LOG_ID", "FIELD_NAME", "OLD_VALUE", "NEW_VALUE"},
                                "%Filter\n%Sorts");
    values.MacroByName(0, "Filter")->SetValue("where (DD_LOG_ID=:Id)");
    values.MacroByName(0, "Sorts")->SetValue("order by Field_Name");
    values.AutoCommit = true;
    quillon::AddIntegerField(values, "DD_LOG_ID");
    quillon::AddStringField(values, "FIELD_NAME", 31);
    quillon::AddStringField(values, "OLD_VALUE", 255);
    quillon::AddStringField(values, "NEW_VALUE", 255);
}

}  // namespace

TViewLog_fm::TViewLog_fm(TMainForm& mainForm, QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::TViewLog_fm>()) {
    ui->setupUi(this);
    setAttribute(Qt::WA_DeleteOnClose);
    ViewLog_fm = this;
    quillon::AttachDataSet(Log_qr, mainForm.dbSample, mainForm.trSample);
    quillon::AttachDataSet(qrValues, mainForm.dbSample, mainForm.trSample);
    DefineLog(Log_qr);
    DefineValues(qrValues);
    Log_qr.AfterScroll = [this](TFIBDataSet& ds) { Log_qrAfterScroll(ds); };

    FLogModel = new TDataSetModel(&Log_qr, this);
    FLogModel->ReadOnly = true;
    FLogModel->SetColumns({{"ID", "Id"}, {"TABLE_NAME", "Table name"}, {"OPER", "Operation"}});
    ui->grLog->SetDataSetModel(FLogModel);
    ui->grLog->setColumnWidth(0, 60);
    ui->grLog->setColumnWidth(1, 180);
    FValuesModel = new TDataSetModel(&qrValues, this);
    FValuesModel->ReadOnly = true;
    FValuesModel->SetColumns({{"FIELD_NAME", "Field name"}, {"OLD_VALUE", "Old value"}, {"NEW_VALUE", "New value"}});
    ui->grValues->SetDataSetModel(FValuesModel);
    ui->grValues->setColumnWidth(0, 180);
    ui->grValues->setColumnWidth(1, 250);
    // The memo follows the current operation, also when it is moved without a scroll.
    connect(FLogModel, &QAbstractItemModel::modelReset, this, &TViewLog_fm::ShowErrorMessage);

    auto* help = new QShortcut(QKeySequence::HelpContents, this);
    connect(help, &QShortcut::activated, this, [] { quillon::ShowHelpContext(2); });
}

TViewLog_fm::~TViewLog_fm() {
    if (ViewLog_fm == this) ViewLog_fm = nullptr;
}

void TViewLog_fm::Log_qrAfterScroll(TFIBDataSet& DataSet) {
    quillon::ReopenWithParam(qrValues, "Id", DataSet.FieldByName("ID").Value());
    ShowErrorMessage();
}

void TViewLog_fm::ShowErrorMessage() {
    const TField* message = Log_qr.FindField("ERR_MESSAGE");
    ui->DBMemo1->setPlainText(message ? quillon::FromWin1251(message->AsString()) : QString());
}

void TViewLog_fm::closeEvent(QCloseEvent* event) {
    FormClose();
    QDialog::closeEvent(event);
}

void TViewLog_fm::FormClose() {
    if (ViewLog_fm == this) ViewLog_fm = nullptr;
}
