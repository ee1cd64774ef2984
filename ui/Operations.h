#pragma once
// Decisions of the main window's operations that need no window.
#include <QString>

#include <cstdint>
#include <optional>

#include "engine/JobContract.h"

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

}  // namespace quillon
