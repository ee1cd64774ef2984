#pragma once
// What the command-line programs (quillon-cli, the desktop program's batch mode without a
// display) write to standard error: step lines, the engine's progress,
// warnings and errors, shaped for a terminal or for a log that a scheduler keeps.
#include <string>

#include "engine/JobContract.h"

namespace console {

enum class Verbosity {
    Quiet,    // warnings and errors only
    Normal,   // one line per step; per-operation counters as one self-updating line
    Verbose,  // every engine message on its own line
};

void SetVerbosity(Verbosity verbosity);
Verbosity CurrentVerbosity();

// Lines to a terminal are plain; lines to a file or pipe start with this timestamp.
// The local time as ISO-8601 with its offset from UTC: "2026-12-11T18:20:05+01:00".
std::string IsoTimestamp();

// An engine progress message, shown by its kind: a counter as one self-updating line (with
// its total when the text does not show it), a failure even under --quiet.
void PrintProgress(const TJobProgress& progress);
// A line of the command line's own (UTF-8); left out under --quiet.
void PrintStep(const std::string& utf8Text);
// "warning: " + text; the first takes WIN1251, the second UTF-8.
void PrintWarning(const std::string& win1251Text);
void PrintWarningUtf8(const std::string& utf8Text);
void PrintError(const std::string& utf8Text);
// A plain line with no prefix, always shown (the hint after a usage error).
void PrintNote(const std::string& utf8Text);
// Ends a counter that is still on screen or still held back; main calls it before exiting.
void FlushProgress();

}  // namespace console
