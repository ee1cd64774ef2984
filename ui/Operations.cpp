#include "ui/Operations.h"

#include <QRegularExpression>

#include <limits>

namespace quillon {

std::optional<std::int32_t> ToInt32(const QString& text) {
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    if (!ok) return std::nullopt;
    return value;
}

std::int32_t StartOpArgument(std::int32_t entered) {
    return entered == std::numeric_limits<std::int32_t>::min() ? entered : entered - 1;
}

std::optional<std::int32_t> ExportStartOp(const QString& answer) {
    const auto entered = ToInt32(answer.trimmed());
    if (!entered) return std::nullopt;
    return StartOpArgument(*entered);
}

QString NotAnIntegerText(const QString& answer) {
    return QStringLiteral("'%1' is not a valid integer value").arg(answer);
}

std::optional<TProgressStep> ProgressStep(const QString& text) {
    static const QRegularExpression pattern(QStringLiteral("operation (\\d+) of (\\d+)$"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch()) return std::nullopt;
    const long long done = match.captured(1).toLongLong();
    const long long total = match.captured(2).toLongLong();
    if (total <= 0 || done > total) return std::nullopt;
    return TProgressStep{done, total};
}

}  // namespace quillon
