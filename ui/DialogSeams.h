#pragma once
// The file dialog and the input box of the windows. A window describes what it asks;
// the handler installed here shows the real dialog, or a test answers it.
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <string>

class QWidget;

namespace quillon {

struct TOpenFileRequest {
    QString Folder;          // where the dialog starts
    QStringList Filters;     // "Name (*.ext *.ext2)"
    int SelectedFilter = 0;  // index into Filters
    bool Save = false;       // a file to write: it may be new, and replacing one is confirmed
};
// The chosen file's full path, or nothing when cancelled.
using TOpenFileHandler = std::function<std::optional<QString>(const TOpenFileRequest&)>;
TOpenFileHandler SetOpenFileHandler(TOpenFileHandler handler);
std::optional<QString> ExecuteOpenFile(QWidget* parent, const TOpenFileRequest& request);
// The file an operation is to write, asked for (starting in folder) until it is one an
// export may replace (new, empty or a log-transport file; the refusal shown otherwise);
// nothing when the operator cancels.
std::optional<std::string> AskOutputFile(QWidget* parent, const QString& folder);

struct TInputRequest {
    QString Caption;
    QString Prompt;
    QString Value;  // the proposed answer
};
// The answer, or nothing when cancelled.
using TInputHandler = std::function<std::optional<QString>(const TInputRequest&)>;
TInputHandler SetInputHandler(TInputHandler handler);
// The one-line input box: true and value set when confirmed.
bool InputQuery(QWidget* parent, const QString& caption, const QString& prompt, QString& value);
// The answer, or the proposed answer when cancelled.
QString InputBox(QWidget* parent, const QString& caption, const QString& prompt, const QString& proposed);

// Installs the seams' handlers for one scope (a test).
class TScopedDialogAnswers {
public:
    TScopedDialogAnswers(TOpenFileHandler openFile, TInputHandler input)
        : FOpenFile(SetOpenFileHandler(std::move(openFile))), FInput(SetInputHandler(std::move(input))) {}
    ~TScopedDialogAnswers() {
        SetOpenFileHandler(std::move(FOpenFile));
        SetInputHandler(std::move(FInput));
    }
    TScopedDialogAnswers(const TScopedDialogAnswers&) = delete;
    TScopedDialogAnswers& operator=(const TScopedDialogAnswers&) = delete;

private:
    TOpenFileHandler FOpenFile;
    TInputHandler FInput;
};

}  // namespace quillon
