// quillon: the desktop program. Without arguments (or with one) it shows the login
// dialog over the main window; with two or more it runs one batch export or import.
#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>

#include "ui/Application.h"
#include "ui/CommandLine.h"
#include "ui/ConnectAttempt.h"
#include "ui/Login.h"
#include "ui/Main.h"

namespace {

// The windows and the event loop; their end closes both connections.
int RunProgram(int argc, char** argv, bool noDisplay) {
    quillon::TApplication application(argc, argv);
    QCoreApplication::setApplicationName("Quillon");
    quillon::SetHelpFile("help/quillon.html");
    if (!noDisplay) msgdlg::SetMessageHandler(quillon::ShowMessageBox);

    TMainForm mainForm;
    MainForm = &mainForm;
    mainForm.Arguments = QCoreApplication::arguments().mid(1);
    mainForm.NoDisplay = noDisplay;
    TLogInForm logInForm(mainForm);
    LogInForm = &logInForm;

    quillon::EndOnTerminationSignals();
    mainForm.show();
    const int loop = application.exec();
    return loop != 0 ? loop : mainForm.ExitStatus;
}

}  // namespace

int main(int argc, char** argv) {
    // A batch job on a machine without a display runs off screen and never waits for
    // an operator: its messages go to standard error.
    const bool noDisplay = argc - 1 >= 2 && quillon::NoDisplay();
    if (noDisplay) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        // Standard error carries the job's messages; Qt's own notes about the missing
        // display would only hide them.
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
            if (type == QtCriticalMsg || type == QtFatalMsg) fprintf(stderr, "%s\n", qPrintable(message));
        });
    }

    const int status = RunProgram(argc, argv, noDisplay);
    // A connect the operator gave up on may still wait for the engine, which would hold the
    // program's end with it; both connections are closed by now, so nothing is lost.
    if (quillon::TConnectAttempt::Unfinished() > 0) {
        std::fflush(nullptr);
        std::_Exit(status);
    }
    return status;
}
