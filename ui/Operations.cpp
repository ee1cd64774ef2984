#include "ui/Operations.h"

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

std::optional<int> ProgressPerMille(const TJobProgress& progress) {
    if (progress.Kind != TProgressKind::Count || progress.Total <= 0 || progress.Done < 0 ||
        progress.Done > progress.Total)
        return std::nullopt;
    return static_cast<int>(progress.Done * 1000 / progress.Total);
}

}  // namespace quillon
