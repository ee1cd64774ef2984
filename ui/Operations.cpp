/*
 * Pure helpers that turn the operator's input, a job's counts and a job's errors into the numbers
 * and texts the main window shows, plus one database query. The export's start operation is parsed
 * by ExportStartOp, which runs through ToInt32 and then StartOpArgument. The reports take the
 * engine's WIN1251 texts through FromWin1251, and WithCause lays out every failure message.
 * PreparedAs reads the work database through the given transaction.
 */
#include "ui/Operations.h"

#include <QDateTime>
#include <QFileInfo>
#include <QLocale>
#include <QStringList>

#include <limits>

#include "engine/SqlNumber.h"
#include "ui/ScreenText.h"

namespace quillon {

std::optional<std::int32_t> ToInt32(const QString& text) {
    bool ok = false;
    // Text out of the 32-bit range, such as "2147483648", leaves ok false and so gives nothing
    // rather than a wrapped value.
    const int value = text.toInt(&ok, 10);
    if (!ok) return std::nullopt;
    return value;
}

std::int32_t StartOpArgument(std::int32_t entered) {
    // For example, 5 becomes 4 and 0 becomes -1; the lowest value is kept because subtracting 1
    // from it would overflow.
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
    // Integer division truncates, so Done 3 of Total 8 gives 375; the Done > Total check keeps the
    // bar at 1000 or below.
    return static_cast<int>(progress.Done * 1000 / progress.Total);
}

namespace {

// 1 gives "1 operation", while 0 and 2 give the plural.
QString Operations(std::int64_t n) { return QString::number(n) + (n == 1 ? " operation" : " operations"); }

}  // namespace

QString WithCause(const QString& message, const QString& cause, const QString& target) {
    // The empty entry puts a blank line under the message; a blank cause is left out, and with
    // neither cause nor target the result ends in a single newline.
    QStringList lines{message, QString()};
    if (!cause.trimmed().isEmpty()) lines << cause.trimmed();
    if (!target.isEmpty()) lines << target;
    return lines.join('\n');
}

QString FailureReport(const QString& failure, const TJobError& error, const QString& target) {
    QString cause = FromWin1251(error.Text);
    if (error.Source == TErrorSource::Server)
        cause += QString("\n(SQL code %1, error code %2)").arg(error.SqlCode).arg(error.EngineCode);
    // The step is left out when it repeats the failure line word for word.
    if (!error.Step.empty() && FromWin1251(error.Step) != failure) cause += "\nStep: " + FromWin1251(error.Step);
    return WithCause(failure, cause, target);
}

QString ImportSummary(const TJobCounts& counts) {
    QString text = "Import: " + QString::number(counts.Written) + " applied, " + QString::number(counts.Failed) +
                   " failed";
    // The conflict breakdown appears only when Conflicts() is non-zero, so a clean import reads
    // just "Import: 5 applied, 0 failed".
    if (const auto conflicts = counts.Conflicts()) {
        text += QString(", %1 %2 (%3 sender won, %4 receiver kept, %5 held)")
                    .arg(conflicts)
                    .arg(conflicts == 1 ? "conflict" : "conflicts")
                    .arg(counts.SenderWon)
                    .arg(counts.ReceiverKept)
                    .arg(counts.Held);
    }
    return text;
}

bool ImportNeedsReview(const TJobCounts& counts) { return counts.Failed > 0 || counts.Held > 0; }

QString ExportSummary(const TJobCounts& counts, const QString& file) {
    return "Export: " + Operations(counts.Written) + " written to " + file;
}

std::optional<QString> WaitingFileNote(const QString& file) {
    const QFileInfo info(file);
    // A missing path, a directory or a zero-byte file all give nothing, so no warning is shown for
    // them.
    if (!info.isFile() || info.size() == 0) return std::nullopt;
    return QString("%1 (%2, written %3)")
        .arg(info.absoluteFilePath(), QLocale::c().formattedDataSize(info.size()),
             info.lastModified().toString("yyyy-MM-dd hh:mm:ss"));
}

std::optional<std::int32_t> PreparedAs(TFIBDatabase& db, TFIBTransaction& tr) {
    // The generator's existence is checked first, so an unprepared database gives nothing instead
    // of a server error from gen_id; gen_id with step 0 reads the value without advancing it.
    if (sqlnumber::Select(&db, &tr, "select count(*) from rdb$generators where rdb$generator_name = 'DD_ID_VALUE'") == 0)
        return std::nullopt;
    return static_cast<std::int32_t>(sqlnumber::Select(&db, &tr, "select gen_id(DD_ID_VALUE, 0) from rdb$database"));
}

}  // namespace quillon
