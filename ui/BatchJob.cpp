// The main window's batch job: one export or one import from the command line, shown in
// the progress window, then the program ends with a status a scheduler can trust.
#include <QCoreApplication>

#include "dbaccess/MessageDlg.h"
#include "engine/Console.h"
#include "fib/CodePage1251.h"
#include "ui/Application.h"
#include "ui/Login.h"
#include "ui/Main.h"
#include "ui/MsgForm.h"
#include "ui/Operations.h"
#include "ui/Settings.h"
#include "ui_MsgForm.h"

bool TMainForm::ParseCommandLine() {
    if (quillon::ParseBatchArguments(Arguments, quillon::FromDbName(dbSample.DatabaseName()),
                                     quillon::FromDbName(dbConfig.DatabaseName()), Batch))
        return true;
    msgdlg::MessageDlg(quillon::kUsageText, mtCustom, Buttons(mbOK));
    return false;
}

void TMainForm::EndBatchJob(int status) {
    ExitStatus = status;
    PostClose();
}

void TMainForm::RunBatchJob() {
    if (!ParseCommandLine()) return EndBatchJob(2);
    LogInForm->SetFields(Batch.DbName, Batch.UserName, Batch.Password);
    LogInForm->ConfigDbName = Batch.CfgNameGiven ? Batch.CfgName : QString();
    LogInForm->btOkClick();
    LogInForm->ConfigDbName.clear();
    if (LogInForm->Tag != 0) return EndBatchJob(1);

    auto* progress = new TMsg_fm();
    Msg_fm = progress;
    progress->EchoToStdErr = NoDisplay;
    progress->show();
    progress->setCursor(Qt::WaitCursor);
    const auto restore = Replicator1.OnProgress;
    const auto finish = [&] {
        if (NoDisplay) console::FlushProgress();
        Replicator1.OnProgress = restore;
        progress->unsetCursor();
        progress->close();
    };
    bool done = false;
    try {
        Replicator1.FileName = quillon::ToDbName(Batch.ResultFileName);
        Replicator1.OnProgress = [progress](TReplicator& sender, const TJobProgress& step) {
            progress->Replicator1JobProgress(sender, step);
        };
        if (Batch.Mode == "e") {
            progress->ui->Label1->setText("Data export in progress. Please, wait...");
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            done = Replicator1.CreateLogTransport(nullptr, Batch.ItemId, quillon::StartOpArgument(Batch.StartOp));
        } else {
            progress->ui->Label1->setText("Data import in progress. Please, wait...");
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            Replicator1.ImportItemId = Batch.ItemId;  // names the file's sender when it sends to this database
            done = Replicator1.LoadLogTransport(nullptr) && Replicator1.ReplicateData();
        }
    } catch (const std::exception& error) {
        finish();
        ExitStatus = 1;
        if (NoDisplay) {
            // Nobody is there to read a box: report and end.
            console::PrintError(fib::Win1251ToUtf8(error.what()));
            return EndBatchJob(1);
        }
        // The operator sees the error; the main window stays open until closed.
        quillon::ShowException(error);
        return;
    }
    finish();
    // The progress names only the failed operation; a scheduler's log also gets the cause.
    if (!done && !Replicator1.Outcome().Succeeded) console::PrintError(fib::Win1251ToUtf8(Replicator1.LastError()));
    EndBatchJob(done ? 0 : 1);
}
