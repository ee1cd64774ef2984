/*
 * Builds the import result viewer over two datasets on the main window's sample connection: the
 * operations left in DD_TMP_LOG and, for the current one, its field values from DD_TMP_LOG_VALUES.
 * Each scroll of the log reopens the values for the operation's id, DD_REPL_DB and sender,
 * refreshes the error memo and looks up whether the operation is held by a conflict. A held one
 * fills the conflict grid, and its two buttons apply or drop it through the replicator, after
 * which both datasets are reopened. The window registers itself in ViewLog_fm and clears it on
 * close or destruction.
 */
#include "ui/ViewLog.h"

#include <QCloseEvent>

#include "dbaccess/EnhFields.h"
#include "ui/Application.h"
#include "ui/Help.h"
#include "ui/DataSetDefs.h"
#include "ui/DataSetModel.h"
#include "ui/Main.h"
#include "ui/ScreenText.h"
#include "ui/WindowPlace.h"
#include "ui_ViewLog.h"
#include "dbaccess/MessageDlg.h"
#include "engine/Senders.h"

// Set by the constructor; cleared by closeEvent and the destructor only while it still points at
// that window.
TViewLog_fm* ViewLog_fm = nullptr;

namespace {

// The operations' select names no condition and no order; the item filter it carries is
// kept for the window's settings and unused.
void DefineLog(TEnhIBDataSet& log) {
    quillon::SetSelectStatement(log, "DD_TMP_LOG",
                                {"ID", "TABLE_NAME", "OPER", "NOT_COMPLETE", "ERR_MESSAGE", "DD_REPL_DB", "SENDER_DB"});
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
    quillon::AddIntegerField(log, "DD_REPL_DB");
    quillon::AddIntegerField(log, "SENDER_DB");
}

void DefineValues(TEnhIBDataSet& values) {
    quillon::SetSelectStatement(values, "DD_TMP_LOG_VALUES", {"DD_LOG_ID", "FIELD_NAME", "OLD_VALUE", "NEW_VALUE"},
                                "%Filter\n%Sorts");
    // An operation is known by its id, the DD_REPL_DB of its row and its sender.
    values.MacroByName(0, "Filter")->SetValue("where (DD_LOG_ID=:Id) and (DD_REPL_DB=:Db) and (SENDER_DB=:Sender)");
    // The values of an operation are listed by field name.
    values.MacroByName(0, "Sorts")->SetValue("order by Field_Name");
    values.AutoCommit = true;
    quillon::AddIntegerField(values, "DD_LOG_ID");
    quillon::AddStringField(values, "FIELD_NAME", 31);
    quillon::AddStringField(values, "OLD_VALUE", 255);
    quillon::AddStringField(values, "NEW_VALUE", 255);
}

}  // namespace

TViewLog_fm::TViewLog_fm(TMainForm& mainForm, QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::TViewLog_fm>()), FMain(mainForm) {
    ui->setupUi(this);
    // A database prepared by an earlier version gets the columns the viewer reads.
    try {
        senders::BringLogsToCurrentForm(mainForm.Replicator1, false);
    } catch (const std::exception&) {
        // The datasets show the server's error when they open.
    }
    // The dialog frees itself on close, and its destructor then clears ViewLog_fm.
    setAttribute(Qt::WA_DeleteOnClose);
    ViewLog_fm = this;
    quillon::AttachDataSet(Log_qr, mainForm.dbSample, mainForm.trSample);
    quillon::AttachDataSet(qrValues, mainForm.dbSample, mainForm.trSample);
    DefineLog(Log_qr);
    DefineValues(qrValues);
    // Every move of the log's current row drives the values, the memo and the conflict panel.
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

    ui->grConflict->setColumnCount(4);
    ui->grConflict->setHorizontalHeaderLabels({"Field name", "Old value", "New value", "Receiver's value"});
    // Hidden until ShowHeldConflict finds a held conflict for the current operation.
    ui->pnConflict->setVisible(false);
    connect(ui->btApplyHeld, &QPushButton::clicked, this, &TViewLog_fm::btApplyHeldClick);
    connect(ui->btDropHeld, &QPushButton::clicked, this, &TViewLog_fm::btDropHeldClick);

    quillon::KeepWindowPlace(this, "ViewLog");
    quillon::AddHelpKey(this, quillon::helpcontext::kMainWindow);
}

TViewLog_fm::~TViewLog_fm() {
    if (ViewLog_fm == this) ViewLog_fm = nullptr;
}

void TViewLog_fm::Log_qrAfterScroll(TFIBDataSet& DataSet) {
    qrValues.Close();
    // All three parameters are set while the values are closed, so Open runs with the new
    // operation's key; a parameter the select lacks is skipped.
    for (const auto& [param, field] : {std::pair{"Id", "ID"}, {"Db", "DD_REPL_DB"}, {"Sender", "SENDER_DB"}})
        if (TFIBParam* p = qrValues.ParamByName(param)) p->SetValue(DataSet.FieldByName(field).Value());
    qrValues.Open();
    ShowErrorMessage();
    ShowHeldConflict();
}

void TViewLog_fm::ShowHeldConflict() {
    FHeld.reset();
    const TField* mark = Log_qr.FindField("NOT_COMPLETE");
    // Only a NOT_COMPLETE equal to kHeldMark counts; a null or other mark leaves FHeld empty and
    // the panel hidden.
    if (mark && !mark->IsNull() && mark->AsInteger() == conflicts::kHeldMark) {
        // The key is built in the order TOpKey takes it: sender, id, then DD_REPL_DB.
        const conflicts::TOpKey op{Log_qr.FieldByName("SENDER_DB").AsInteger(), Log_qr.FieldByName("ID").AsInteger(),
                                   Log_qr.FieldByName("DD_REPL_DB").AsInteger()};
        try {
            // Equality is tested through operator< both ways; when several conflicts match, the
            // last one listed is kept. A failed lookup is reported and leaves the panel hidden.
            for (auto& c : conflicts::TConflictDecisions(FMain.Replicator1).List(true))
                if (!(c.Op < op) && !(op < c.Op)) FHeld = std::move(c);
        } catch (const std::exception& e) {
            msgdlg::MessageDlg(e.what(), mtError, Buttons(mbOK));
        }
    }
    ui->pnConflict->setVisible(FHeld.has_value());
    // Cleared first so no rows of a previous operation remain.
    ui->grConflict->setRowCount(0);
    if (!FHeld) return;
    ui->lbConflict->setText(QString("  Held conflict %1 (%2): the operation's old and new values beside the receiver's")
                                .arg(FHeld->Id)
                                .arg(QString::fromStdString(FHeld->Kind)));
    ui->grConflict->setRowCount(static_cast<int>(FHeld->Values.size()));
    for (int row = 0; row < ui->grConflict->rowCount(); ++row) {
        const auto& v = FHeld->Values[static_cast<std::size_t>(row)];
        int column = 0;
        for (const std::string* text : {&v.Field, &v.Old, &v.New, &v.Receiver})
            ui->grConflict->setItem(row, column++, new QTableWidgetItem(quillon::FromWin1251(*text)));
    }
}

void TViewLog_fm::btApplyHeldClick() { Decide(true); }

void TViewLog_fm::btDropHeldClick() { Decide(false); }

// Applies or drops the held operation, says what came of it, and shows the temporary
// log as it is now.
void TViewLog_fm::Decide(bool apply) {
    // Without a held conflict the buttons do nothing.
    if (!FHeld) return;
    conflicts::TConflictDecisions decisions(FMain.Replicator1);
    conflicts::TConflictDecisions::TResult result;
    try {
        result = apply ? decisions.Apply(FHeld->Id) : decisions.Drop(FHeld->Id);
    } catch (const std::exception& e) {
        // A thrown error is reported as a failed decision, in an error box.
        result = {false, e.what()};
    }
    msgdlg::MessageDlg(result.Message, result.Done ? mtInformation : mtError, Buttons(mbOK));
    // Both datasets are closed and reopened so the log shows what the decision left behind.
    qrValues.Close();
    Log_qr.Close();
    qrValues.Open();
    Log_qr.Open();
    // With the log empty there is no current operation, so the held panel is rebuilt here for that
    // case.
    if (Log_qr.IsEmpty()) ShowHeldConflict();
}

void TViewLog_fm::ShowErrorMessage() {
    const TField* message = Log_qr.FindField("ERR_MESSAGE");
    // Without an ERR_MESSAGE field the memo is blanked.
    ui->DBMemo1->setPlainText(message ? quillon::FromWin1251(message->AsString()) : QString());
}

void TViewLog_fm::closeEvent(QCloseEvent* event) {
    FormClose();
    QDialog::closeEvent(event);
}

void TViewLog_fm::FormClose() {
    // Guarded so a viewer registered later in ViewLog_fm is not cleared.
    if (ViewLog_fm == this) ViewLog_fm = nullptr;
}
