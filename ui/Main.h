#pragma once
// The main window: owns the two connections, their transactions, the replicator and the
// start-up timer; starts the login dialog or the batch job.
#include <QMainWindow>
#include <QStringList>
#include <QTimer>

#include <cstdint>
#include <memory>
#include <string>

#include "engine/Replicator.h"
#include "fib/FIBDatabase.h"
#include "fib/FIBTransaction.h"
#include "ui/CommandLine.h"

namespace Ui {
class TMainForm;
}
class TStatusBar;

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
    // Shows the replicator's progress in the status bar.
    void Replicator1JobProgress(TReplicator& Sender, const std::string& JobDesc);

public slots:
    void FormShow();
    void tmTimer();
    void btConnectClick();
    void btDisconnectClick();
    void itConnectClick();
    void itDisconnectClick();
    void itExitClick();

protected:
    void showEvent(QShowEvent* event) override;
    // Closing the main window ends the program, whatever other window is still open.
    void closeEvent(QCloseEvent* event) override;

private:
    void PostClose();
    void EndBatchJob(int status);
    bool FShown = false;
};

// The main window, the one MasterId of the settings file, for the program's lifetime.
extern TMainForm* MainForm;
extern std::int32_t MasterId;
