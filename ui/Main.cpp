/*
 * Builds and runs the main window: the constructor pairs each connection with its transaction,
 * wires the replicator's callbacks, defines the four configuration datasets and their
 * master-detail events, and sets up the grids, the operations dock, the menu and button slots, and
 * a start-up timer. The first requested show starts that timer. Its one tick opens the login
 * dialog or runs the batch job. Grid rows still in edit are posted before the item windows and the
 * operations start, and connect, disconnect and close also commit the configuration transaction
 * first. While an operation holds the operation lock, the secondary windows, new flows and closing
 * are refused.
 */
#include "ui/Main.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDockWidget>
#include <QHeaderView>
#include <QProgressBar>
#include <QShortcut>
#include <QShowEvent>

#include "dbaccess/MessageDlg.h"
#include "fib/CodePage1251.h"
#include "fib/FIBConnect.h"
#include "fib/FIBError.h"
#include "ui/About.h"
#include "ui/Application.h"
#include "ui/CellTips.h"
#include "ui/Compare.h"
#include "ui/Conditions.h"
#include "ui/ConflictRules.h"
#include "ui/ItemGenerators.h"
#include "ui/DataSetDefs.h"
#include "ui/DataSetModel.h"
#include "ui/DialogSeams.h"
#include "ui/FlowCfg.h"
#include "ui/FlowRemoval.h"
#include "ui/Help.h"
#include "ui/History.h"
#include "ui/ItemStatus.h"
#include "ui/Login.h"
#include "ui/MainDataSets.h"
#include "ui/OperationLock.h"
#include "ui/Operations.h"
#include "ui/OperationsLog.h"
#include "ui/PendingEdit.h"
#include "ui/Publications.h"
#include "ui/ScreenText.h"
#include "ui/Seed.h"
#include "ui/Settings.h"
#include "ui/StatusBar.h"
#include "ui/ViewLog.h"
#include "ui_Main.h"

// Cleared by the destructor only while it still points at the window being destroyed.
TMainForm* MainForm = nullptr;
// Passed as the second argument of PrepareDatabase by the prepare operation.
std::int32_t MasterId = 1;

namespace {

// Shown by btNewFlowClick when no item row with a posted ID is current.
const char* const kNoItemRow = "Select a replication item first.";

}  // namespace

// The order of steps matters: the generated UI must exist before sbBot is taken from it, and the
// connections must be paired with their transactions before the datasets and the replicator are
// set up on them.
TMainForm::TMainForm(QWidget* parent) : QMainWindow(parent), ui(std::make_unique<Ui::TMainForm>()) {
    ui->setupUi(this);
    // Kept as a direct pointer so that SetUpStatusBar and the progress handler can reach the bar
    // without going through ui.
    sbBot = ui->sbBot;
    SetUpStatusBar();
    // Design-time presets: they only serve batch mode as the defaults of /db and /cb.
    // The work database has none, so a scheduled job always names its database.
    dbConfig.SetDatabaseName(quillon::ToDbName(quillon::DefaultConfigDbName()));
    fib::BindTransaction(dbSample, trSample);
    fib::BindTransaction(dbConfig, trConfig);
    WireReplicator();

    // Only statements, fields and lookups are set there; the three events below tie the datasets
    // to this window.
    quillon::DefineMainDataSets({qrObjects, qrItems, qrSubscript, qrPublic}, dbConfig, trConfig);
    // Every move to another item reopens the flow list with that item's ID.
    qrItems.AfterScroll = [this](TFIBDataSet& ds) { qrItemsAfterScroll(ds); };
    // A new item gets its ID only when posted: its (empty) flow list follows that ID.
    qrItems.AfterPost = [this](TFIBDataSet& ds) { qrItemsAfterScroll(ds); };
    // A flow row typed into the grid is stamped with the current item, so it lands under the item
    // shown.
    qrSubscript.BeforePost = [this](TFIBDataSet& ds) { qrSubscriptBeforePost(ds); };
    SetUpGrids();
    SetUpOperationsPanel();

    // Not single-shot, but tmTimer stops it on its first tick, so it acts once, about a second
    // after the window is shown.
    tm.setInterval(1000);
    tm.setSingleShot(false);
    connect(&tm, &QTimer::timeout, this, &TMainForm::tmTimer);
    ConnectMenu();
    RestoreLayout();
    // Shows the disconnected state until the login or the batch job connects.
    ShowConnection();
}

// The progress bar is hidden here; it is shown only once Replicator1JobProgress gets a per-mille
// value, and RunOperation hides it again.
void TMainForm::SetUpStatusBar() {
    // The panels share the bar's width, the database name taking the larger part.
    sbBot->AddStretchPanel(3, Qt::AlignLeft);
    sbBot->AddStretchPanel(5, Qt::AlignRight);
    FProgress = new QProgressBar(sbBot);
    FProgress->setObjectName("pbProgress");
    FProgress->setFixedWidth(140);
    FProgress->setTextVisible(true);
    FProgress->hide();
    sbBot->addPermanentWidget(FProgress);
}

// The replicator works on both databases and both transactions; it reads its configuration from
// dbConfig and changes dbSample.
void TMainForm::WireReplicator() {
    Replicator1.SetConfigDB(&dbConfig);
    Replicator1.SetWorkDB(&dbSample);
    Replicator1.SetTran(&trSample);
    Replicator1.SetCfgTran(&trConfig);
    Replicator1.OnProgress = [this](TReplicator& sender, const TJobProgress& progress) {
        Replicator1JobProgress(sender, progress);
    };
    // Information from the engine is logged in the panel after conversion from Windows-1251, and
    // the unconverted text goes to a modal message box.
    Replicator1.OnInformation = [this](TReplicator&, const std::string& text) {
        FLog->Add(quillon::FromWin1251(text));
        msgdlg::MessageDlg(text, mtInformation, Buttons(mbOK));
    };
}

// Slots are kept as pointers to members in two tables, so each action and each button is connected
// in a single loop.
void TMainForm::ConnectMenu() {
    using TSlot = void (TMainForm::*)();
    const std::pair<QAction*, TSlot> actions[] = {
        {ui->itConnect, &TMainForm::itConnectClick},
        {ui->itDisconnect, &TMainForm::itDisconnectClick},
        {ui->itExit, &TMainForm::itExitClick},
        {ui->itAbout, &TMainForm::itAboutClick},
        {ui->itOverview, &TMainForm::itOverviewClick},
        {ui->Preparedatabase1, &TMainForm::Preparedatabase1Click},
        {ui->Uppreparedatabase1, &TMainForm::Uppreparedatabase1Click},
        {ui->Exportdata1, &TMainForm::Exportdata1Click},
        {ui->Importdata1, &TMainForm::Importdata1Click},
        {ui->itTransportFile, &TMainForm::itTransportFileClick},
        {ui->itNewFlow, &TMainForm::itNewFlowClick},
        {ui->Importresult1, &TMainForm::Importresult1Click},
        {ui->itDataflows, &TMainForm::itDataflowsClick},
        {ui->itConditions, &TMainForm::itConditionsClick},
        {ui->itGenerators, &TMainForm::itGeneratorsClick},
        {ui->itHistory, &TMainForm::itHistoryClick},
        {ui->itConfiguredataflow, &TMainForm::itConfiguredataflowClick},
    };
    for (const auto& [action, slot] : actions) connect(action, &QAction::triggered, this, slot);
    const std::pair<QPushButton*, TSlot> buttons[] = {
        {ui->btPrepare, &TMainForm::btPrepareClick},   {ui->btUnprepare, &TMainForm::btUnprepareClick},
        {ui->btExport, &TMainForm::btExportClick},     {ui->btImport, &TMainForm::btImportClick},
        {ui->btNewFlow, &TMainForm::btNewFlowClick},   {ui->btViewImportRes, &TMainForm::btViewImportResClick},
        {ui->btConfigure, &TMainForm::btConfigureClick}, {ui->btPublications, &TMainForm::btPublicationsClick},
        {ui->btHistory, &TMainForm::btHistoryClick},   {ui->btSetCond, &TMainForm::btSetCondClick},
    };
    for (const auto& [button, slot] : buttons) connect(button, &QPushButton::clicked, this, slot);
    connect(ui->itConflictRules, &QAction::triggered, this, [this] {
        // The item windows need the work database, no running operation, posted edits and a
        // current item whose ID is not null, since they are opened on that ID and description.
        if (!CanOpenWindow() || !PostPendingEdits() || fib::VarIsNull(CurrentItemId())) return;
        (new TConflictRules_fm(Replicator1, qrItems.FieldByName("ID").AsInteger(), qrItems.FieldByName("DESCR").AsString(),
                               quillon::UserTables(Replicator1), this))
            ->exec();
    });
    connect(ui->itStatus, &QAction::triggered, this, [this] {
        // The status window works on the two databases, so it needs no current item.
        if (!CanOpenWindow() || !PostPendingEdits()) return;
        (new TItemStatus_fm(Replicator1, dbSample.DatabaseName(), dbConfig.DatabaseName(), this))->exec();
    });
    // Compare and seed receive this runner so that their work goes through RunOperation and its
    // lock, like the window's own operations.
    const TOperationRunner run = [this](const std::function<void()>& action) { RunOperation(action); };
    connect(ui->itCompare, &QAction::triggered, this, [this, run] {
        if (!CanOpenWindow() || !PostPendingEdits() || fib::VarIsNull(CurrentItemId())) return;
        (new TCompare_fm(Databases(), qrItems.FieldByName("ID").AsInteger(), qrItems.FieldByName("DESCR").AsString(),
                         run, this))
            ->exec();
    });
    connect(ui->itSeed, &QAction::triggered, this, [this, run] {
        if (!CanOpenWindow() || !PostPendingEdits() || fib::VarIsNull(CurrentItemId())) return;
        (new TSeed_fm(Replicator1, qrItems.FieldByName("ID").AsInteger(), qrItems.FieldByName("DESCR").AsString(), run,
                      this))
            ->exec();
    });
    auto* help = new QShortcut(QKeySequence::HelpContents, this);
    connect(help, &QShortcut::activated, this, [this] {
        const QWidget* focus = QApplication::focusWidget();
        // F1 opens the operations-log help topic when focus is on the log or inside it, and the
        // main-window topic anywhere else.
        quillon::ShowHelpContext(focus && (focus == FLog || FLog->isAncestorOf(focus)) ? quillon::helpcontext::kOperationsLog
                                                                                       : quillon::helpcontext::kMainWindow);
    });
}

// The dock can be closed and moved but not floated. Its View-menu toggle with Ctrl+Shift+L brings
// it back after it is closed. Qt's window-state saving identifies a dock by its object name.
void TMainForm::SetUpOperationsPanel() {
    auto* dock = new QDockWidget("Operations", this);
    dock->setObjectName("dkOperations");
    dock->setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable);
    FLog = new TOperationsLog(dock);
    // Keeps at least three text lines of the log visible.
    FLog->setMinimumHeight(fontMetrics().lineSpacing() * 3);
    dock->setWidget(FLog);
    addDockWidget(Qt::BottomDockWidgetArea, dock);
    QAction* toggle = dock->toggleViewAction();
    toggle->setText("O&perations log");
    toggle->setShortcut(QKeySequence("Ctrl+Shift+L"));
    ui->mnView->addSeparator();
    ui->mnView->addAction(toggle);
}

TMainForm::~TMainForm() {
    if (MainForm == this) MainForm = nullptr;
}

void TMainForm::SetUpGrids() {
    // Each model shows one dataset; SetColumns pairs a field name with its header text.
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
    // Names take the width the window gives; the other columns keep theirs.
    ui->grObjects->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    // With last-section stretch off, the name column takes the spare width while Sender and
    // Receiver stay at 110 pixels.
    ui->grItems->horizontalHeader()->setStretchLastSection(false);
    ui->grItems->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int column : {1, 2}) ui->grItems->setColumnWidth(column, 110);
    ui->grDataFlows->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    // Each of the three grids gets tips for cells whose text is cut off.
    for (TDBGrid* grid : Grids()) quillon::ShowCutCellTips(grid);
}

// The same three grids that PostPendingEdits commits editors for.
std::vector<TDBGrid*> TMainForm::Grids() const { return {ui->grObjects, ui->grItems, ui->grDataFlows}; }

void TMainForm::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // FormShow runs only once, on the first show the program asks for; window-system shows such as
    // a restore from minimized are spontaneous and ignored.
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
    if (!event->isAccepted()) return;
    // The layout is saved only while the window is visible.
    if (isVisible()) SaveLayout();
    btDisconnectClick();  // both transactions end here, not in a destructor
    // Quitting the application rather than waiting for the last window ends the program even while
    // other top-level windows are open.
    QCoreApplication::quit();
}

// The timer defers the login or the batch job until the window is on screen and the event loop
// runs.
void TMainForm::FormShow() { tm.start(); }

void TMainForm::tmTimer() {
    // Stopped first: the login dialog runs a nested event loop, and a running timer would tick
    // again inside it.
    tm.stop();
    if (!quillon::IsBatchCommandLine(Arguments)) {
        btConnectClick();
        return;
    }
    RunBatchJob();
}

void TMainForm::btConnectClick() {
    // Config work is saved before the login dialog may reconnect and reopen the datasets.
    if (!SaveConfigWork()) return;
    LogInForm->exec();
    // A failed attempt has left the configuration database disconnected.
    if (!dbConfig.Connected()) CloseConfigDataSets();
    ShowConnection();
}

void TMainForm::btDisconnectClick() {
    // When a post is refused, nothing is closed and the connection stays as it was.
    if (!SaveConfigWork()) return;
    // The datasets are closed before the databases they run on.
    CloseConfigDataSets();
    if (dbConfig.Connected()) dbConfig.Close();
    if (dbSample.Connected()) dbSample.Close();
    ShowConnection();
}

void TMainForm::itConnectClick() { btConnectClick(); }
void TMainForm::itDisconnectClick() { btDisconnectClick(); }
void TMainForm::itExitClick() { close(); }

void TMainForm::OpenConfigDataSets() {
    // Closing first lets a second login reopen the datasets cleanly.
    CloseConfigDataSets();
    // qrPublic opens before qrSubscript, whose DataFlow lookup reads it.
    qrPublic.Open();
    // No item yet: the data-flow grid starts empty until the items open.
    quillon::ReopenWithParam(qrSubscript, quillon::kItemKodParam, {});
    qrItems.Open();
    qrObjects.Open();
}

void TMainForm::CloseConfigDataSets() {
    // The flows, a detail of the items, close first.
    for (TEnhIBDataSet* ds : {&qrSubscript, &qrItems, &qrPublic, &qrObjects}) ds->Close();
}

bool TMainForm::PostPendingEdits() {
    // What is typed into a cell still being edited belongs to its row.
    for (TDBGrid* grid : {ui->grObjects, ui->grItems, ui->grDataFlows}) grid->CommitEditor();
    // Items are posted before flows so that a new item has its ID before qrSubscriptBeforePost
    // copies it. The loop stops at the first refusal, which leaves the later datasets in edit.
    for (TEnhIBDataSet* ds : {&qrObjects, &qrItems, &qrPublic, &qrSubscript})
        if (!quillon::PostPendingEdit(*ds)) return false;
    return true;
}

bool TMainForm::SaveConfigWork() {
    if (!PostPendingEdits()) return false;
    // CommitRetaining keeps the transaction open, so the open datasets stay usable after the
    // commit.
    if (dbConfig.Connected() && trConfig.Active()) trConfig.CommitRetaining();
    return true;
}

void TMainForm::qrItemsAfterScroll(TFIBDataSet&) {
    // A flow row still in edit leaves edit mode before the list is reopened for another item.
    if (qrSubscript.Active()) qrSubscript.CheckBrowseMode();
    // A null ID, as for an item not yet posted, makes the filter "Rep_Item_Id = :ItemKod" match no
    // row, so the flow grid is empty.
    quillon::ReopenWithParam(qrSubscript, quillon::kItemKodParam, qrItems.FieldByName("ID").Value());
}

void TMainForm::qrSubscriptBeforePost(TFIBDataSet& DataSet) {
    // Without this, a flow row typed into the grid would have no item; the filter alone does not
    // fill the column.
    DataSet.FieldByName("REP_ITEM_ID").SetValue(qrItems.FieldByName("ID").Value());
}

void TMainForm::btNewFlowClick() {
    if (!dbSample.Connected() || quillon::TOperationLock::Running()) return;
    // An item typed and not yet posted gets its ID first.
    if (!PostPendingEdits()) return;
    // A new item row whose ID is still null cannot own a flow.
    if (!qrItems.Active() || qrItems.IsEmpty() || qrItems.FieldByName("ID").IsNull()) {
        msgdlg::MessageDlg(kNoItemRow, mtWarning, Buttons(mbOK));
        return;
    }
    // The dialog proposes "empty". An empty answer, including a cancel that returns an empty name,
    // adds nothing.
    const QString name = quillon::InputBox(this, "Input", "New data flow name", "empty");
    if (name.isEmpty()) return;
    const std::string flowName = quillon::ToWin1251Exact(name);
    // Two posts follow: for a name such as "Orders", the new DD_PUBLICATIONS row gets its ID from
    // its generator, say 7, and the new DD_SUBSCRIPTIONS row links flow 7 to the current item.
    // qrPublic does not auto-commit, so the flow is committed with trConfig later.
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
    // Both viewer queries are opened before the modal dialog shows.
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

// Going through click() keeps the menu item in step with the button: Qt ignores click() on a
// disabled button.
void TMainForm::Preparedatabase1Click() { ui->btPrepare->click(); }
void TMainForm::Uppreparedatabase1Click() { ui->btUnprepare->click(); }
void TMainForm::Exportdata1Click() { btExportClick(); }
void TMainForm::Importdata1Click() { btImportClick(); }
void TMainForm::itNewFlowClick() { btNewFlowClick(); }
void TMainForm::Importresult1Click() { btViewImportResClick(); }

// Bundles the work and configuration connections with their transactions for the secondary
// windows.
quillon::TDatabases TMainForm::Databases() { return {dbSample, trSample, dbConfig, trConfig}; }

TFIBVariant TMainForm::CurrentItemId() const {
    // Null when the items are closed, and also for a new item not yet posted.
    return qrItems.Active() ? qrItems.FieldByName("ID").Value() : TFIBVariant{};
}

bool TMainForm::CanOpenWindow() const { return dbSample.Connected() && !quillon::TOperationLock::Running(); }

void TMainForm::btConfigureClick() {
    // Needs a current flow row.
    if (!CanOpenWindow() || !qrSubscript.Active() || qrSubscript.CurrentRow() < 0) return;
    // A flow just picked in the grid is posted first.
    if (!quillon::PostPendingEdit(qrSubscript)) return;
    const TField& flowId = qrSubscript.FieldByName("PUBLICATION_ID");
    // A flow row without a publication has nothing to configure.
    if (flowId.IsNull()) return;
    quillon::ShowFlowCfg(Databases(), flowId.AsInteger(), qrSubscript.FieldByName("DataFlow").AsString(), this);
}

void TMainForm::btPublicationsClick() {
    if (!CanOpenWindow()) return;
    // The publications window is modeless; it edits qrPublic directly, so the flow names in the
    // grid may change under it.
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
    // The window receives a callback rather than a value, so it reads the item that is current
    // when it needs one.
    auto* history = new THistory_fm(Databases(), [this] { return CurrentItemId(); }, this);
    // The history query is filtered by the current item before the dialog opens; a null item shows
    // no rows.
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
// Through click(), the menu item does nothing while the button is disabled.
void TMainForm::itConditionsClick() { ui->btSetCond->click(); }

void TMainForm::itGeneratorsClick() {
    // Same preconditions as the other item windows: a connected work database, no running
    // operation, posted edits and a current item.
    if (!CanOpenWindow() || !PostPendingEdits() || fib::VarIsNull(CurrentItemId())) return;
    (new TItemGenerators_fm(Databases(), qrItems.FieldByName("ID").AsInteger(), qrItems.FieldByName("DESCR").AsString(), this))
        ->exec();
}
void TMainForm::itHistoryClick() { ui->btHistory->click(); }
void TMainForm::itConfiguredataflowClick() { btConfigureClick(); }

// The close is queued, so it runs from the event loop after the current operation's stack has
// unwound, not inside RunOperation.
void TMainForm::PostClose() { QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection); }
