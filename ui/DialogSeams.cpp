/*
 * Sends the windows' file dialog and input box through replaceable handlers. Each Set*Handler
 * swaps a function-local static handler and returns the previous one, which TScopedDialogAnswers
 * puts back when its scope ends. With no handler installed, the real Qt dialog is shown.
 * AskOutputFile repeats the file question until the export check accepts the chosen file.
 */
#include "ui/DialogSeams.h"

#include <QFileDialog>
#include <QInputDialog>

#include "dbaccess/MessageDlg.h"
#include "engine/ExportTarget.h"
#include "ui/Settings.h"

namespace quillon {

namespace {

// A function-local static exists on first use, whatever order static initialisation runs in.
TOpenFileHandler& OpenFileHandler() {
    static TOpenFileHandler handler;
    return handler;
}

TInputHandler& InputHandler() {
    static TInputHandler handler;
    return handler;
}

}  // namespace

// Returning the previous handler lets a scope put it back; an empty handler brings back the real
// dialog.
TOpenFileHandler SetOpenFileHandler(TOpenFileHandler handler) {
    TOpenFileHandler previous = std::move(OpenFileHandler());
    OpenFileHandler() = std::move(handler);
    return previous;
}

std::optional<QString> ExecuteOpenFile(QWidget* parent, const TOpenFileRequest& request) {
    if (OpenFileHandler()) return OpenFileHandler()(request);
    QFileDialog dialog(parent, QString(), request.Folder);
    dialog.setFileMode(request.Save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    if (request.Save) dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilters(request.Filters);
    // A SelectedFilter outside Filters is ignored and the dialog keeps its default filter.
    if (request.SelectedFilter >= 0 && request.SelectedFilter < request.Filters.size())
        dialog.selectNameFilter(request.Filters[request.SelectedFilter]);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return QFileInfo(dialog.selectedFiles().first()).absoluteFilePath();
}

std::optional<std::string> AskOutputFile(QWidget* parent, const QString& folder) {
    // A refused file shows the refusal and reopens the dialog in the same folder; only an accepted
    // file or a cancel leaves the loop.
    for (;;) {
        const auto chosen = ExecuteOpenFile(parent, {folder, {"Log-transport file (*.swp)", "All files (*)"}, 0, true});
        if (!chosen) return std::nullopt;
        const std::string file = ToDbName(*chosen);
        try {
            exporttarget::RequireReplaceableByExport(file);
            return file;
        } catch (const std::exception& refused) {
            msgdlg::MessageDlg(refused.what(), mtError, Buttons(mbOK));
        }
    }
}

TInputHandler SetInputHandler(TInputHandler handler) {
    TInputHandler previous = std::move(InputHandler());
    InputHandler() = std::move(handler);
    return previous;
}

bool InputQuery(QWidget* parent, const QString& caption, const QString& prompt, QString& value) {
    std::optional<QString> answer;
    if (InputHandler()) {
        answer = InputHandler()(TInputRequest{caption, prompt, value});
    } else {
        bool ok = false;
        const QString text = QInputDialog::getText(parent, caption, prompt, QLineEdit::Normal, value, &ok);
        if (ok) answer = text;
    }
    if (!answer) return false;
    value = *answer;
    return true;
}

// The result of InputQuery is ignored: a cancel leaves value as proposed, which is then returned.
QString InputBox(QWidget* parent, const QString& caption, const QString& prompt, const QString& proposed) {
    QString value = proposed;
    InputQuery(parent, caption, prompt, value);
    return value;
}

}  // namespace quillon
