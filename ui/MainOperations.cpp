// The main window's engine operations: prepare, unprepare, export and import, run under
// the operation lock, with the questions before and the report after each.
#include <QFileInfo>
#include <QProgressBar>

#include "dbaccess/MessageDlg.h"
#include "engine/Prepare.h"
#include "fib/FIBError.h"
#include "ui/DialogSeams.h"
#include "ui/Main.h"
#include "ui/OperationLock.h"
#include "ui/Operations.h"
#include "ui/OperationsLog.h"
#include "ui/ScreenText.h"
#include "ui/Settings.h"
#include "ui/StatusBar.h"
#include "ui_Main.h"

namespace {

// Shown by btPrepareClick when the databases list is closed or empty.
const char* const kNoDatabaseRow = "Select the database to prepare in the databases list.";
const char* const kNoItemRow = "Select a replication item first.";

// Text is converted to Windows-1251 because the message dialog takes text in that code page, as
// the other callers also show.
void Tell(const QString& text, TMsgDlgType type) { msgdlg::MessageDlg(quillon::ToWin1251(text), type, Buttons(mbOK)); }

}  // namespace

// Panel 0 always shows the latest progress text. With a per-mille value the bar runs from 0 to
// 1000, so 250 shows a quarter.
void TMainForm::Replicator1JobProgress(TReplicator&, const TJobProgress& Progress) {
    const QString text = quillon::FromWin1251(Progress.Text);
    sbBot->SetPanelText(0, text);
    if (const auto perMille = quillon::ProgressPerMille(Progress)) {
        FProgress->setRange(0, 1000);
        FProgress->setValue(*perMille);
        FProgress->show();
    }
    // Counts come for every operation; the panel keeps the steps and the results.
    if (Progress.Kind != TProgressKind::Count) FLog->Add(text);
    quillon::TOperationLock::KeepPainted();
}

// Returns false only when the work database is disconnected, the lock is not acquired or a post is
// refused. A failure the engine recorded still returns true, so callers then call ReportFailure.
bool TMainForm::RunOperation(const std::function<void()>& action) {
    if (!dbSample.Connected()) return false;
    {
        // The lock is scoped to this block, so it is released before any PostClose.
        quillon::TOperationLock lock;
        if (!lock.Acquired() || !PostPendingEdits()) return false;
        FProgress->hide();
        // Its destructor hides the bar on every exit from the block, a rethrown exception
        // included.
        struct THideProgress {
            QProgressBar* Bar;
            ~THideProgress() { Bar->hide(); }
        } hide{FProgress};
        try {
            action();
        } catch (const std::exception& error) {
            // The engine has recorded the failure in its outcome; the report below shows it.
            if (Replicator1.Outcome().Succeeded) throw;
        }
    }
    // A termination asked for during the operation closes the window once the lock is released.
    if (FTerminating) PostClose();
    return true;
}

QString TMainForm::TransportFile() { return quillon::FromDbName(Replicator1.TransportFileName()); }

// Does nothing after success. Panel 0 still holds the last progress text, which names the step
// that failed.
void TMainForm::ReportFailure(const QString& target) {
    const TJobOutcome& outcome = Replicator1.Outcome();
    if (outcome.Succeeded) return;
    const QString report = quillon::FailureReport(sbBot->PanelText(0), outcome.Error, target);
    FLog->Add(report);
    Tell(report, mtError);
}

bool TMainForm::ConfirmUnprepare() {
    QString text = "Unprepare " + quillon::FromDbName(dbSample.DatabaseName()) +
                   "?\n\nIts change log, temporary log and capture triggers are removed.";
    // Counting the untravelled operations is best effort; a read error leaves the question without
    // that count.
    try {
        const prepare::TUntravelled untravelled = prepare::CountUntravelled(Replicator1);
        if (untravelled.Any())
            text += "\n\nThe database holds operations that have not travelled (" +
                    quillon::FromWin1251(untravelled.Text()) + "). Unpreparing throws them away.";
    } catch (const EFIBError&) {
        // Not prepared, or not readable: the unprepare itself reports what it finds.
    }
    // Only Yes goes on.
    return msgdlg::MessageDlg(quillon::ToWin1251(text), mtConfirmation, mbYes | mbNo) == mrYes;
}

// The question is asked only for a database already prepared; an unprepared or unreadable one goes
// on without a question.
bool TMainForm::ConfirmRefresh() {
    std::optional<std::int32_t> preparedAs;
    try {
        if (prepare::ReadShape(Replicator1) != prepare::TShape::Prepared) return true;
        preparedAs = quillon::PreparedAs(dbSample, trSample);
    } catch (const EFIBError&) {
        return true;  // the preparation itself reports what the server says
    }
    return msgdlg::MessageDlg(quillon::ToWin1251(
                          QString("The database is prepared already (as database %1): %2\n\nBring its capture "
                                  "triggers in line with the data flows now? Row identities, the change log and "
                                  "the temporary log are kept.")
                              .arg(preparedAs.value_or(0))
                              .arg(quillon::FromDbName(dbSample.DatabaseName()))),
                      mtConfirmation, mbYes | mbNo) == mrYes;
}

void TMainForm::btPrepareClick() {
    bool ran = false;
    // The checks and the question run inside the lock, so nothing else starts while they wait.
    RunOperation([this, &ran] {
        if (!qrObjects.Active() || qrObjects.IsEmpty()) {
            msgdlg::MessageDlg(kNoDatabaseRow, mtWarning, Buttons(mbOK));
            return;
        }
        if (!ConfirmRefresh()) return;
        // Set only once the checks and the question pass, so a refusal produces no failure report.
        ran = true;
        Replicator1.PrepareDatabase(qrObjects.FieldByName("ID").AsInteger(), MasterId);
    });
    if (ran) ReportFailure("Database: " + quillon::FromDbName(dbSample.DatabaseName()));
}

void TMainForm::btUnprepareClick() {
    // The question is asked before the lock is taken, since it reads the database on its own.
    if (!dbSample.Connected() || quillon::TOperationLock::Running() || !ConfirmUnprepare()) return;
    if (RunOperation([this] { Replicator1.UnprepareDatabase(); }))
        ReportFailure("Database: " + quillon::FromDbName(dbSample.DatabaseName()));
}

bool TMainForm::ChooseTransportFile(bool forExport) {
    // The dialog starts in the folder of the current transport file, with the *.swp filter first.
    const quillon::TOpenFileRequest request{QFileInfo(TransportFile()).absolutePath(),
                                            {"Log-transport file (*.swp)", "All files (*)"}, 0, forExport};
    const auto file = quillon::ExecuteOpenFile(this, request);
    if (!file) return false;
    // The choice becomes the file that the next export writes and the next import reads.
    Replicator1.FileName = quillon::ToDbName(*file);
    FLog->Add("Transport file: " + *file);
    return true;
}

void TMainForm::itTransportFileClick() {
    if (!quillon::TOperationLock::Running()) ChooseTransportFile(true);
}

bool TMainForm::ConfirmExportFile() {
    const auto waiting = quillon::WaitingFileNote(TransportFile());
    if (!waiting) return true;
    const int answer = msgdlg::MessageDlg(
        quillon::ToWin1251("The transport file " + *waiting +
                           " holds operations that may not have been imported yet, perhaps of another item. "
                           "The export replaces it.\n\nYes replaces the file, No chooses another file, Cancel "
                           "exports nothing."),
        mtConfirmation, Buttons(mbYes) | Buttons(mbNo) | Buttons(mbCancel));
    if (answer == mrYes) return true;
    // No lets the operator choose another file and export to it; Cancel, or a cancelled file
    // choice, exports nothing.
    return answer == mrNo && ChooseTransportFile(true);
}

void TMainForm::btExportClick() {
    if (!dbSample.Connected() || quillon::TOperationLock::Running()) return;
    const QString answer = quillon::InputBox(
        this, "Input", "Operation number to start (default 0 - start from last operation in history list)", "0");
    // An answer that is not an integer is refused with a message; 0 starts after the last
    // operation in the history.
    const auto startOp = quillon::ExportStartOp(answer);
    if (!startOp) {
        msgdlg::MessageDlg(quillon::ToWin1251(quillon::NotAnIntegerText(answer)), mtError, Buttons(mbOK));
        return;
    }
    if (!qrItems.Active() || qrItems.IsEmpty()) {
        msgdlg::MessageDlg(kNoItemRow, mtWarning, Buttons(mbOK));
        return;
    }
    if (!ConfirmExportFile()) return;
    bool written = false;
    const bool ran = RunOperation([this, startOp, &written] {
        // No transport file is passed, so the replicator's own FileName is used.
        written = Replicator1.CreateLogTransport(nullptr, qrItems.FieldByName("ID").AsInteger(), *startOp);
    });
    // The summary is shown only when the file was written, and before any failure report.
    if (written) {
        const QString summary = quillon::ExportSummary(Replicator1.Outcome().Counts, TransportFile());
        FLog->Add(summary);
        sbBot->SetPanelText(0, summary);
    }
    if (ran) ReportFailure("File: " + TransportFile() + "\nDatabase: " + quillon::FromDbName(dbSample.DatabaseName()));
}

void TMainForm::btImportClick() {
    bool applied = false;
    const bool ran = RunOperation([this, &applied] {
        // The current item names the file's sender when it sends to this database.
        Replicator1.ImportItemId =
            qrItems.Active() && !qrItems.IsEmpty() ? qrItems.FieldByName("ID").AsInteger() : 0;
        // ReplicateData runs only after the file has loaded.
        applied = Replicator1.LoadLogTransport(nullptr) && Replicator1.ReplicateData();
    });
    if (ran) ReportFailure("File: " + TransportFile() + "\nDatabase: " + quillon::FromDbName(dbSample.DatabaseName()));
    if (applied) ReportImport();
}

void TMainForm::ReportImport() {
    const TJobCounts& counts = Replicator1.Outcome().Counts;
    const QString summary = quillon::ImportSummary(counts);
    FLog->Add(summary);
    sbBot->SetPanelText(0, summary);
    // When the counts need no review, the summary stays in the log and the status bar.
    if (!quillon::ImportNeedsReview(counts)) return;
    const std::string question = quillon::ToWin1251(summary + ".\n\nShow the operations that wait?");
    // Yes opens the import-result viewer on the operations that wait.
    if (msgdlg::MessageDlg(question, mtWarning, mbYes | mbNo) == mrYes) btViewImportResClick();
}
