#include "ui/Main.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QProgressBar>
#include <QShortcut>
#include <QShowEvent>

#include "dbaccess/MessageDlg.h"
#include "fib/CodePage1251.h"
#include "fib/FIBConnect.h"
#include "ui/About.h"
#include "ui/Application.h"
#include "ui/Compare.h"
#include "ui/Conditions.h"
#include "ui/ConflictRules.h"
#include "ui/DataSetDefs.h"
#include "ui/DataSetModel.h"
#include "ui/DialogSeams.h"
#include "ui/FlowCfg.h"
#include "ui/FlowRemoval.h"
#include "ui/History.h"
#include "ui/ItemStatus.h"
#include "ui/Login.h"
#include "ui/MainDataSets.h"
#include "ui/OperationLock.h"
#include "ui/Operations.h"
#include "ui/PendingEdit.h"
#include "ui/Publications.h"
#include "ui/ScreenText.h"
#include "ui/Seed.h"
#include "ui/Settings.h"
#include "ui/StatusBar.h"
#include "ui/ViewLog.h"
#include "ui_Main.h"

TMainForm* MainForm = nullptr;
std::int32_t MasterId = 1;

namespace {

const char* const kNoDatabaseRow = "Select the database to prepare in the databases list.";
const char* const kNoItemRow = "Select a replication item first.";

}  // namespace

TMainForm::TMainForm(QWidget* parent) : QMainWindow(parent), ui(std::make_unique<Ui::TMainForm>()) {
    ui->setupUi(this);
    sbBot = ui->sbBot;
    sbBot->AddPanel(300, Qt::AlignLeft);
    sbBot->AddPanel(500, Qt::AlignRight);
    FProgress = new QProgressBar(sbBot);
    FProgress->setObjectName("pbProgress");
    FProgress->setFixedWidth(140);
    FProgress->setTextVisible(true);
    FProgress->hide();
    sbBot->addPermanentWidget(FProgress);

    // Design-time presets: they only serve batch mode as the defaults of /db and /cb.
    // The work database has none, so a scheduled job always names its database.
    dbConfig.SetDatabaseName(quillon::ToDbName(quillon::DefaultConfigDbName()));
    fib::BindTransaction(dbSample, trSample);
    fib::BindTransaction(dbConfig, trConfig);
    Replicator1.SetConfigDB(&dbConfig);
    Replicator1.SetWorkDB(&dbSample);
    Replicator1.SetTran(&trSample);
    Replicator1.SetCfgTran(&trConfig);
    Replicator1.OnProgress = [this](TReplicator& sender, const TJobProgress& progress) {
        Replicator1JobProgress(sender, progress);
    };
    Replicator1.OnInformation = [](TReplicator&, const std::string& text) {
        MessageDlg(text, mtInformation, Buttons(mbOK));
    };

    quillon::DefineMainDataSets({qrObjects, qrItems, qrSubscript, qrPublic}, dbConfig, trConfig);
    qrItems.AfterScroll = [this](TFIBDataSet& ds) { qrItemsAfterScroll(ds); };
    // A new item gets its ID only when posted: its (empty) flow list follows that ID.
    qrItems.AfterPost = [this](TFIBDataSet& ds) { qrItemsAfterScroll(ds); };
    qrSubscript.BeforePost = [this](TFIBDataSet& ds) { qrSubscriptBeforePost(ds); };
    SetUpGrids();

    tm.setInterval(1000);
    tm.setSingleShot(false);
    connect(&tm, &QTimer::timeout, this, &TMainForm::tmTimer);
    connect(ui->itConnect, &QAction::triggered, this, &TMainForm::itConnectClick);
    connect(ui->itDisconnect, &QAction::triggered, this, &TMainForm::itDisconnectClick);
    connect(ui->itExit, &QAction::triggered, this, &TMainForm::itExitClick);
    connect(ui->btPrepare, &QPushButton::clicked, this, &TMainForm::btPrepareClick);
    connect(ui->btUnprepare, &QPushButton::clicked, this, &TMainForm::btUnprepareClick);
    connect(ui->btExport, &QPushButton::clicked, this, &TMainForm::btExportClick);
    connect(ui->btImport, &QPushButton::clicked, this, &TMainForm::btImportClick);
    connect(ui->btNewFlow, &QPushButton::clicked, this, &TMainForm::btNewFlowClick);
    connect(ui->btViewImportRes, &QPushButton::clicked, this, &TMainForm::btViewImportResClick);
    connect(ui->itAbout, &QAction::triggered, this, &TMainForm::itAboutClick);
    connect(ui->itOverview, &QAction::triggered, this, &TMainForm::itOverviewClick);
    connect(ui->Preparedatabase1, &QAction::triggered, this, &TMainForm::Preparedatabase1Click);
    connect(ui->Uppreparedatabase1, &QAction::triggered, this, &TMainForm::Uppreparedatabase1Click);
    connect(ui->Exportdata1, &QAction::triggered, this, &TMainForm::Exportdata1Click);
    connect(ui->Importdata1, &QAction::triggered, this, &TMainForm::Importdata1Click);
    connect(ui->itNewFlow, &QAction::triggered, this, &TMainForm::itNewFlowClick);
    connect(ui->Importresult1, &QAction::triggered, this, &TMainForm::Importresult1Click);
    connect(ui->btConfigure, &QPushButton::clicked, this, &TMainForm::btConfigureClick);
    connect(ui->btPublications, &QPushButton::clicked, this, &TMainForm::btPublicationsClick);
    connect(ui->btHistory, &QPushButton::clicked, this, &TMainForm::btHistoryClick);
    connect(ui->btSetCond, &QPushButton::clicked, this, &TMainForm::btSetCondClick);
    connect(ui->itDataflows, &QAction::triggered, this, &TMainForm::itDataflowsClick);
    connect(ui->itConditions, &QAction::triggered, this, &TMainForm::itConditionsClick);
    connect(ui->itHistory, &QAction::triggered, this, &TMainForm::itHistoryClick);
    connect(ui->itConfiguredataflow, &QAction::triggered, this, &TMainForm::itConfiguredataflowClick);
    connect(ui->itConflictRules, &QAction::triggered, this, [this] {
        if (!CanOpenWindow() || !PostPendingEdits() || VarIsNull(CurrentItemId())) return;
        (new TConflictRules_fm(Replicator1, qrItems.FieldByName("ID").AsInteger(), qrItems.FieldByName("DESCR").AsString(),
                               quillon::UserTables(Replicator1), this))
            ->exec();
    });
    connect(ui->itStatus, &QAction::triggered, this, [this] {
        if (!CanOpenWindow() || !PostPendingEdits()) return;
        (new TItemStatus_fm(Replicator1, dbSample.DatabaseName(), dbConfig.DatabaseName(), this))->exec();
    });
    const TOperationRunner run = [this](const std::function<void()>& action) { RunOperation(action); };
    connect(ui->itCompare, &QAction::triggered, this, [this, run] {
        if (!CanOpenWindow() || !PostPendingEdits() || VarIsNull(CurrentItemId())) return;
        (new TCompare_fm(Databases(), qrItems.FieldByName("ID").AsInteger(), qrItems.FieldByName("DESCR").AsString(),
                         run, this))
            ->exec();
    });
    connect(ui->itSeed, &QAction::triggered, this, [this, run] {
        if (!CanOpenWindow() || !PostPendingEdits() || VarIsNull(CurrentItemId())) return;
        (new TSeed_fm(Replicator1, qrItems.FieldByName("ID").AsInteger(), qrItems.FieldByName("DESCR").AsString(), run,
                      this))
            ->exec();
    });
    auto* help = new QShortcut(QKeySequence::HelpContents, this);
    connect(help, &QShortcut::activated, this, [] { quillon::ShowHelpContext(2); });
}

TMainForm::~TMainForm() {
    if (MainForm == this) MainForm = nullptr;
}

void TMainForm::SetUpGrids() {
    FObjectsModel = new TDataSetModel(&qrObjects, this);
    FObjectsModel->SetColumns({{"ID", "Id"}, {"NAME", "Name"}});
    ui->grObjects->SetDataSetModel(FObjectsModel);
    ui->grObjects->setColumnWidth(0, 50);
    FItemsModel = new TDataSetModel(&qrItems, this);
    FItemsModel->SetColumns({{"DESCR", "Name"}, {"Sender", {}}, {"Receiver", {}}});
    ui->grItems->SetDataSetModel(FItemsModel);
    FDataFlowsModel = new TDataSetModel(&qrSubscript, this);
    FDataFlowsModel->SetColumns({{"DataFlow", "Data flow"}});
    ui->grDataFlows->SetDataSetModel(FDataFlowsModel);
    // A flow that no other item uses may go with its row.
    FDataFlowsModel->OnDeleteRow = [this](int row) { return quillon::DeleteSubscriptionRow(*FDataFlowsModel, row, qrPublic); };
}

void TMainForm::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (!FShown && !event->spontaneous()) {
        FShown = true;
        FormShow();
    }
}

void TMainForm::closeEvent(QCloseEvent* event) {
    // A row typed into a grid and posted data flows are kept; a row the server refuses
    // keeps the program open so that the operator can mend or cancel it.
    if (quillon::TOperationLock::Running() || !SaveConfigWork()) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
    if (event->isAccepted()) QCoreApplication::quit();
}

void TMainForm::FormShow() { tm.start(); }

void TMainForm::tmTimer() {
    tm.stop();
    if (!quillon::IsBatchCommandLine(Arguments)) {
        btConnectClick();
        return;
    }
    RunBatchJob();
}

void TMainForm::btConnectClick() {
    if (!SaveConfigWork()) return;
    LogInForm->exec();
    // A failed attempt has left the configuration database disconnected.
    if (!dbConfig.Connected()) CloseConfigDataSets();
}

void TMainForm::btDisconnectClick() {
    if (!SaveConfigWork()) return;
    CloseConfigDataSets();
    if (dbConfig.Connected()) dbConfig.Close();
    if (dbSample.Connected()) dbSample.Close();
}

void TMainForm::itConnectClick() { btConnectClick(); }
void TMainForm::itDisconnectClick() { btDisconnectClick(); }
void TMainForm::itExitClick() { close(); }

void TMainForm::OpenConfigDataSets() {
    CloseConfigDataSets();
    qrPublic.Open();
    // No item yet: the data-flow grid starts empty until the items open.
    quillon::ReopenWithParam(qrSubscript, quillon::kItemKodParam, {});
    qrItems.Open();
    qrObjects.Open();
}

void TMainForm::CloseConfigDataSets() {
    for (TEnhIBDataSet* ds : {&qrSubscript, &qrItems, &qrPublic, &qrObjects}) ds->Close();
}

bool TMainForm::PostPendingEdits() {
    for (TEnhIBDataSet* ds : {&qrObjects, &qrItems, &qrPublic, &qrSubscript})
        if (!quillon::PostPendingEdit(*ds)) return false;
    return true;
}

bool TMainForm::SaveConfigWork() {
    if (!PostPendingEdits()) return false;
    if (dbConfig.Connected() && trConfig.Active()) trConfig.CommitRetaining();
    return true;
}

void TMainForm::qrItemsAfterScroll(TFIBDataSet&) {
    if (qrSubscript.Active()) qrSubscript.CheckBrowseMode();
    quillon::ReopenWithParam(qrSubscript, quillon::kItemKodParam, qrItems.FieldByName("ID").Value());
}

void TMainForm::qrSubscriptBeforePost(TFIBDataSet& DataSet) {
    DataSet.FieldByName("REP_ITEM_ID").SetValue(qrItems.FieldByName("ID").Value());
}

void TMainForm::Replicator1JobProgress(TReplicator&, const TJobProgress& Progress) {
    sbBot->SetPanelText(0, quillon::FromWin1251(Progress.Text));
    if (const auto perMille = quillon::ProgressPerMille(Progress)) {
        FProgress->setRange(0, 1000);
        FProgress->setValue(*perMille);
        FProgress->show();
    }
    quillon::TOperationLock::KeepPainted();
}

void TMainForm::RunOperation(const std::function<void()>& action) {
    if (!dbSample.Connected()) return;
    quillon::TOperationLock lock;
    if (!lock.Acquired() || !PostPendingEdits()) return;
    FProgress->hide();
    struct THideProgress {
        QProgressBar* Bar;
        ~THideProgress() { Bar->hide(); }
    } hide{FProgress};
    action();
}

void TMainForm::btPrepareClick() {
    RunOperation([this] {
        if (!qrObjects.Active() || qrObjects.IsEmpty()) {
            MessageDlg(kNoDatabaseRow, mtWarning, Buttons(mbOK));
            return;
        }
        Replicator1.PrepareDatabase(qrObjects.FieldByName("ID").AsInteger(), MasterId);
    });
}

void TMainForm::btUnprepareClick() {
    RunOperation([this] { Replicator1.UnprepareDatabase(); });
}

void TMainForm::btExportClick() {
    if (!dbSample.Connected() || quillon::TOperationLock::Running()) return;
    const QString answer = quillon::InputBox(
        this, "Input", "Operation number to start (default 0 - start from last operation in history list)", "0");
    const auto startOp = quillon::ExportStartOp(answer);
    if (!startOp) {
        MessageDlg(quillon::ToWin1251(quillon::NotAnIntegerText(answer)), mtError, Buttons(mbOK));
        return;
    }
    RunOperation([this, startOp] {
        if (!qrItems.Active() || qrItems.IsEmpty()) {
            MessageDlg(kNoItemRow, mtWarning, Buttons(mbOK));
            return;
        }
        Replicator1.CreateLogTransport(nullptr, qrItems.FieldByName("ID").AsInteger(), *startOp);
    });
}

void TMainForm::btImportClick() {
    RunOperation([this] {
        // The current item names the file's sender when it sends to this database.
        Replicator1.ImportItemId =
            qrItems.Active() && !qrItems.IsEmpty() ? qrItems.FieldByName("ID").AsInteger() : 0;
        if (Replicator1.LoadLogTransport(nullptr)) Replicator1.ReplicateData();
    });
}

void TMainForm::btNewFlowClick() {
    if (!dbSample.Connected() || quillon::TOperationLock::Running()) return;
    // An item typed and not yet posted gets its ID first.
    if (!PostPendingEdits()) return;
    if (!qrItems.Active() || qrItems.IsEmpty() || qrItems.FieldByName("ID").IsNull()) {
        MessageDlg(kNoItemRow, mtWarning, Buttons(mbOK));
        return;
    }
    const QString name = quillon::InputBox(this, "Input", "New data flow name", "empty");
    if (name.isEmpty()) return;
    const std::string flowName = quillon::ToWin1251Exact(name);
    qrPublic.Append();
    qrPublic.FieldByName("NAME").SetAsString(flowName);
    qrPublic.Post();
    const TFIBVariant flowId = qrPublic.FieldByName("ID").Value();
    qrSubscript.Append();
    qrSubscript.FieldByName("PUBLICATION_ID").SetValue(flowId);
    qrSubscript.FieldByName("REP_ITEM_ID").SetValue(qrItems.FieldByName("ID").Value());
    qrSubscript.Post();
}

void TMainForm::btViewImportResClick() {
    if (!dbSample.Connected() || quillon::TOperationLock::Running()) return;
    auto* viewer = new TViewLog_fm(*this, this);
    viewer->qrValues.Open();
    viewer->Log_qr.Open();
    viewer->exec();
}

void TMainForm::itAboutClick() {
    auto* about = new TAboutBox();
    about->exec();
}

void TMainForm::itOverviewClick() { quillon::ShowHelpContext(1); }

void TMainForm::Preparedatabase1Click() { ui->btPrepare->click(); }
void TMainForm::Uppreparedatabase1Click() { ui->btUnprepare->click(); }
void TMainForm::Exportdata1Click() { btExportClick(); }
void TMainForm::Importdata1Click() { btImportClick(); }
void TMainForm::itNewFlowClick() { btNewFlowClick(); }
void TMainForm::Importresult1Click() { btViewImportResClick(); }

quillon::TDatabases TMainForm::Databases() { return {dbSample, trSample, dbConfig, trConfig}; }

TFIBVariant TMainForm::CurrentItemId() const {
    return qrItems.Active() ? qrItems.FieldByName("ID").Value() : TFIBVariant{};
}

bool TMainForm::CanOpenWindow() const { return dbSample.Connected() && !quillon::TOperationLock::Running(); }

void TMainForm::btConfigureClick() {
    if (!CanOpenWindow() || !qrSubscript.Active() || qrSubscript.CurrentRow() < 0) return;
    // A flow just picked in the grid is posted first.
    if (!quillon::PostPendingEdit(qrSubscript)) return;
    const TField& flowId = qrSubscript.FieldByName("PUBLICATION_ID");
    if (flowId.IsNull()) return;
    quillon::ShowFlowCfg(Databases(), flowId.AsInteger(), qrSubscript.FieldByName("DataFlow").AsString(), this);
}

void TMainForm::btPublicationsClick() {
    if (!CanOpenWindow()) return;
    auto* flows = new TPublications_fm(qrPublic, Databases(), this);
    // The data-flow grid shows the names as the window left them.
    flows->OnClosed = [this] {
        // Reopened for the current item: a new item posted without a scroll has left the
        // dataset's item parameter empty.
        if (!qrSubscript.Active() || !quillon::PostPendingEdit(qrSubscript)) return;
        quillon::ReopenWithParam(qrSubscript, quillon::kItemKodParam, CurrentItemId());
    };
    // Level with the grids, just below the captions of the top strip.
    const int top = ui->Client->mapToGlobal(QPoint(0, ui->pnTop->geometry().bottom() + 1)).y();
    flows->PlaceBeside(frameGeometry(), QRect(ui->grObjects->mapToGlobal(QPoint(0, 0)), ui->grObjects->size()), top);
    flows->show();
}

void TMainForm::btHistoryClick() {
    if (!CanOpenWindow()) return;
    auto* history = new THistory_fm(Databases(), [this] { return CurrentItemId(); }, this);
    quillon::ReopenWithParam(history->History_qr, "ItemsId", CurrentItemId());
    history->exec();
}

void TMainForm::btSetCondClick() {
    if (!CanOpenWindow()) return;
    auto* conditions = new TConditions_fm(Databases(), [this] { return CurrentItemId(); }, this);
    quillon::ReopenWithParam(conditions->Conditions_qr, "ItemsId", CurrentItemId());
    conditions->exec();
}

void TMainForm::itDataflowsClick() { btPublicationsClick(); }
void TMainForm::itConditionsClick() { ui->btSetCond->click(); }
void TMainForm::itHistoryClick() { ui->btHistory->click(); }
void TMainForm::itConfiguredataflowClick() { btConfigureClick(); }

void TMainForm::PostClose() { QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection); }
