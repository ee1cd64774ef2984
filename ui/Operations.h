#pragma once
// Decisions of the main window's operations that need no window.
#include <QString>

#include <cstdint>
#include <optional>

#include "engine/JobContract.h"

class TFIBDatabase;
class TFIBTransaction;

namespace quillon {

// A whole decimal number in the 32-bit range, nothing else around it.
std::optional<std::int32_t> ToInt32(const QString& text);

// The start operation the export passes to the replicator for the operation number the
// operator entered: 0 becomes -1 (continue after the item's last export), N becomes N-1
// (begin with operation N). The lowest number stays as it is.
std::int32_t StartOpArgument(std::int32_t entered);

// The export's answer to "Operation number to start": the replicator's start operation,
// or nothing when the answer is not a whole number (blanks around it are allowed).
std::optional<std::int32_t> ExportStartOp(const QString& answer);
// The message for an answer that is not a whole number.
QString NotAnIntegerText(const QString& answer);

// How far a counting step has come, in thousandths, for a progress bar; nothing when the
// progress is not a count or its total is not known.
std::optional<int> ProgressPerMille(const TJobProgress& progress);

// A message with what went wrong below it: the cause (the server's or the system's own
// words) and the file or database that was meant.
QString WithCause(const QString& message, const QString& cause, const QString& target);

// What an operation that failed tells the operator: its failure line, the error with the
// server's codes, the step it was in, and the file or database it worked on.
QString FailureReport(const QString& failure, const TJobError& error, const QString& target);

// What an import did: "Import: 2 operations applied, 2 failed, 1 conflict (1 held)".
QString ImportSummary(const TJobCounts& counts);
// Whether the operator should look at the import result: operations failed or wait.
bool ImportNeedsReview(const TJobCounts& counts);
// What an export wrote: "Export: 12 operations written to FILE".
QString ExportSummary(const TJobCounts& counts, const QString& file);

// What a transport file that an export would replace still holds: its size and time, or
// nothing when there is no file or an empty one.
std::optional<QString> WaitingFileNote(const QString& file);

// The database object the connected work database was prepared as; nothing when it is
// not prepared.
std::optional<std::int32_t> PreparedAs(TFIBDatabase& db, TFIBTransaction& tr);

}  // namespace quillon
