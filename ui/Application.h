#pragma once
// What the desktop program installs at start-up: message boxes for the message seam, the
// error display for errors no handler catches, and the help.
#include <QApplication>

#include <exception>

#include "dbaccess/MessageDlg.h"

class QWidget;

namespace quillon {

// Shows a box of the message seam with QMessageBox and returns the button pressed.
int ShowMessageBox(const TMessageRequest& request);

// The error display for an error that reached the message loop: an error box with the
// error's text (WIN1251), one OK button.
void ShowException(const std::exception& error);

// The help file's name; the help opens it at a context.
void SetHelpFile(const QString& fileName);
QString HelpFile();
void ShowHelpContext(int context);
// F1 in the window opens the guide at the context's section.
void AddHelpKey(QWidget* window, int context);

// SIGINT and SIGTERM end the program as File, Exit does (also once the client library has
// taken the signals over).
void EndOnTerminationSignals();

// The application: errors thrown out of an event handler are shown, not fatal.
class TApplication : public QApplication {
public:
    TApplication(int& argc, char** argv) : QApplication(argc, argv) {}
    bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace quillon
