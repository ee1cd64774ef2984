#pragma once
// The main window: owns the two connections, their transactions, the replicator, the
// start-up timer and the configuration datasets with their grids; starts the login
// dialog or the batch job, and every operation on the work database.
#include <QMainWindow>
#include <QStringList>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dbaccess/EnhIBDataSet.h"
#include "engine/Replicator.h"
#include "fib/FIBDatabase.h"
#include "fib/FIBTransaction.h"
#include "ui/CommandLine.h"
#include "ui/Databases.h"

namespace Ui {
class TMainForm;
}
class TStatusBar;
class TDataSetModel;
class TOperationsLog;
class QProgressBar;

class TMainForm : public QMainWindow {
    Q_OBJECT
public:
    explicit TMainForm(QWidget* parent = nullptr);
    ~TMainForm() override;

    std::unique_ptr<Ui::TMainForm> ui;
    TStatusBar* sbBot;

    // Declared before the replicator, which refers to them, so they outlive it.
    TFIBDatabase dbSample;
    TFIBDatabase dbConfig;
    TFIBTransaction trSample;
    TFIBTransaction trConfig;
    TReplicator Replicator1;
    QTimer tm;

    // The configuration datasets, on dbConfig and trConfig: databases, replication items,
    // the current item's data flows, all data flows.
    TEnhIBDataSet qrObjects;
    TEnhIBDataSet qrItems;
    TEnhIBDataSet qrSubscript;
    TEnhIBDataSet qrPublic;

    // The program's arguments, without its own path; two or more run the batch job.
    QStringList Arguments;
    // Batch mode without a display: messages go to standard error, nothing waits.
    bool NoDisplay = false;
    // What the program returns once the message loop ends: 0 success, 1 the batch
    // job's connection or operation failed, 2 the command line was rejected.
    int ExitStatus = 0;

    // The batch job's values, filled by ParseCommandLine.
    quillon::TBatchOptions Batch;
    // Parses Arguments over the connections' preset names; shows the usage message and
    // returns false when the command line is rejected.
    bool ParseCommandLine();
    // The batch job: connect, export or import with the progress window, then close.
    void RunBatchJob();

    // The connect step's last step on this window: opens the configuration datasets.
    void OpenConfigDataSets();
    // Shows which database is connected (title bar, status bar, the row of the databases
    // list), and lets only what can run be pressed.
    void ShowConnection();
    // The panel that keeps what the operations said since the program started.
    TOperationsLog* OperationsLog() const { return FLog; }
    // SIGINT or SIGTERM: ends the program as File, Exit does, once a running operation ends.
    void Terminate();
    void CloseConfigDataSets();
    // Posts a grid row still in edit; false (the error shown) when the server refuses it.
    bool PostPendingEdits();
    // Posts pending edits and commits the configuration transaction, so that nothing
    // posted is lost by a disconnect or the end of the program; false when a post failed.
    bool SaveConfigWork();
    // Shows the replicator's progress in the status bar, a count also in the progress bar;
    // steps and results also go to the operations panel.
    void Replicator1JobProgress(TReplicator& Sender, const TJobProgress& Progress);

    // The master-detail link between the items and their data flows.
    void qrItemsAfterScroll(TFIBDataSet& DataSet);
    void qrSubscriptBeforePost(TFIBDataSet& DataSet);

public slots:
    void FormShow();
    void tmTimer();
    void btConnectClick();
    void btDisconnectClick();
    void itConnectClick();
    void itDisconnectClick();
    void itExitClick();

    void btPrepareClick();
    void btUnprepareClick();
    void btExportClick();
    void btImportClick();
    void btNewFlowClick();
    void btViewImportResClick();
    void itAboutClick();
    void itOverviewClick();
    void Preparedatabase1Click();
    void Uppreparedatabase1Click();
    void Exportdata1Click();
    void Importdata1Click();
    void itNewFlowClick();
    void Importresult1Click();
    // Picks the log-transport file that export writes and import reads.
    void itTransportFileClick();

    // The windows that configure data flows, the export history and the conditions.
    void btConfigureClick();
    void btPublicationsClick();
    void btHistoryClick();
    void btSetCondClick();
    void itDataflowsClick();
    void itConditionsClick();
    void itGeneratorsClick();
    void itHistoryClick();
    void itConfiguredataflowClick();

protected:
    void showEvent(QShowEvent* event) override;
    // Closing the main window ends the program, whatever other window is still open;
    // pending grid rows are posted and the configuration work committed first.
    void closeEvent(QCloseEvent* event) override;

private:
    void PostClose();
    void SetUpStatusBar();
    void WireReplicator();
    void ConnectMenu();
    void SetUpOperationsPanel();
    // Window size and column widths, kept in the user's settings.
    void RestoreLayout();
    void SaveLayout();
    // Selects the row of the databases list that the connected database was prepared as.
    void SelectConnectedDatabase();
    // The questions and refusals before an operation; true to go on.
    bool ConfirmUnprepare();
    bool ConfirmRefresh();
    bool ConfirmExportFile();
    // Lets the operator pick the transport file; false when cancelled.
    bool ChooseTransportFile(bool forExport);
    QString TransportFile();
    // After an operation: a failure is shown with its cause and target; the result goes to
    // the operations panel.
    void ReportFailure(const QString& target);
    void ReportImport();
    // Common start of the operations: the work database connected, no operation running,
    // pending edits posted. Runs action under the operation lock; false when it did not run.
    // An error the engine has recorded in its outcome goes no further.
    bool RunOperation(const std::function<void()>& action);
    void SetUpGrids();
    std::vector<class TDBGrid*> Grids() const;
    // The connections the configuration windows work on.
    quillon::TDatabases Databases();
    // What the history and conditions windows post as the current item.
    TFIBVariant CurrentItemId() const;
    // The secondary windows may start only while the work database is connected and no
    // operation runs.
    bool CanOpenWindow() const;
    TDataSetModel* FObjectsModel = nullptr;
    TDataSetModel* FItemsModel = nullptr;
    TDataSetModel* FDataFlowsModel = nullptr;
    QProgressBar* FProgress = nullptr;
    TOperationsLog* FLog = nullptr;
    void EndBatchJob(int status);
    bool FShown = false;
    bool FTerminating = false;
};

// The main window, the one MasterId of the settings file, for the program's lifetime.
extern TMainForm* MainForm;
extern std::int32_t MasterId;
