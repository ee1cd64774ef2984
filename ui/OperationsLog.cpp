/*
 * A read-only panel with no line wrap that keeps at most 10000 lines, dropping the oldest first;
 * Add stamps each entry with the clock time.
 */
#include "ui/OperationsLog.h"

#include <QDateTime>

TOperationsLog::TOperationsLog(QWidget* parent) : QPlainTextEdit(parent) {
    setObjectName("mmOperations");
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setMaximumBlockCount(10000);
}

void TOperationsLog::Add(const QString& text) {
    const QString time = QDateTime::currentDateTime().toString("hh:mm:ss");
    // Lines after the first are indented under the time.
    QString lines = text;
    // With "12:03:05" (8 characters), continuation lines get 10 spaces, which lines them up after
    // the two-space gap.
    lines.replace('\n', "\n" + QString(time.size() + 2, ' '));
    appendPlainText(time + "  " + lines);
}
