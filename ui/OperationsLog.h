#pragma once
// The operations panel of the main window: what every operation since the program started
// said, each line with its time, to read back and copy.
#include <QPlainTextEdit>

class TOperationsLog : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit TOperationsLog(QWidget* parent = nullptr);
    // Appends text (one or more lines) under the current time.
    void Add(const QString& text);
};
