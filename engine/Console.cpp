#include "engine/Console.h"

#include <unistd.h>

#include <chrono>
#include <ctime>
#include <iostream>

#include "engine/ProgressPacer.h"
#include "fib/CodePage1251.h"

namespace console {

namespace {

Verbosity gVerbosity = Verbosity::Normal;
int gTerminal = -1;         // -1: not asked yet
std::string gHeldCounter;   // last counter not yet printed (not a terminal)
bool gCounterOnScreen = false;  // a counter line without its line feed (terminal)
std::string gUnpaintedCounter;  // a later count than the one on screen (terminal)
// A terminal is shown a new count at most ten times a second; the last count always.
TProgressPacer gCounterPacer(std::chrono::milliseconds(100));

bool ErrorIsTerminal() {
    if (gTerminal < 0) gTerminal = isatty(STDERR_FILENO) ? 1 : 0;
    return gTerminal == 1;
}

// Writes one whole line, stamped when standard error is not a terminal.
void WriteLine(const std::string& utf8Text) {
    FlushProgress();
    if (ErrorIsTerminal()) std::cerr << utf8Text << std::endl;
    else std::cerr << IsoTimestamp() << ' ' << utf8Text << std::endl;
}

void PaintCounter(const std::string& win1251Text) {
    std::cerr << "\r\033[K" << fib::Win1251ToUtf8(win1251Text) << std::flush;
    gCounterOnScreen = true;
    gCounterPacer.Restart();
    gUnpaintedCounter.clear();
}

}  // namespace

void SetVerbosity(Verbosity verbosity) { gVerbosity = verbosity; }
Verbosity CurrentVerbosity() { return gVerbosity; }

std::string IsoTimestamp() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[40];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    const int offset = static_cast<int>(local.tm_gmtoff / 60);
    const int magnitude = (offset < 0 ? -offset : offset) % (24 * 60);
    char zone[16];
    std::snprintf(zone, sizeof zone, "%c%02d:%02d", offset < 0 ? '-' : '+', magnitude / 60, magnitude % 60);
    return std::string(text) + zone;
}

void PrintProgress(const TJobProgress& progress) {
    const bool counter = progress.Kind == TProgressKind::Count;
    const bool failure = progress.Kind == TProgressKind::Failed;
    std::string win1251Text = progress.Text;
    if (counter && !progress.TotalInText && progress.Total >= 0)
        win1251Text += " (" + std::to_string(progress.Done) + " of " + std::to_string(progress.Total) + ")";
    switch (gVerbosity) {
    case Verbosity::Quiet:
        // The step that failed names what the error line after it is about.
        if (failure) WriteLine(fib::Win1251ToUtf8(win1251Text));
        return;
    case Verbosity::Verbose:
        WriteLine(fib::Win1251ToUtf8(win1251Text));
        return;
    case Verbosity::Normal:
        break;
    }
    if (!counter) {
        WriteLine(fib::Win1251ToUtf8(win1251Text));
        return;
    }
    if (ErrorIsTerminal()) {
        if (gCounterOnScreen && !gCounterPacer.Due())
            gUnpaintedCounter = win1251Text;
        else
            PaintCounter(win1251Text);
    } else {
        gHeldCounter = win1251Text;  // the last count of a run of counters makes one line
    }
}

void FlushProgress() {
    if (!gUnpaintedCounter.empty()) PaintCounter(gUnpaintedCounter);
    if (gCounterOnScreen) {
        std::cerr << std::endl;
        gCounterOnScreen = false;
    }
    if (!gHeldCounter.empty()) {
        const std::string held = fib::Win1251ToUtf8(gHeldCounter);
        gHeldCounter.clear();
        WriteLine(held);
    }
}

void PrintStep(const std::string& utf8Text) {
    if (gVerbosity != Verbosity::Quiet) WriteLine(utf8Text);
}

void PrintWarning(const std::string& win1251Text) { PrintWarningUtf8(fib::Win1251ToUtf8(win1251Text)); }
void PrintWarningUtf8(const std::string& utf8Text) { WriteLine("warning: " + utf8Text); }
void PrintError(const std::string& utf8Text) { WriteLine("error: " + utf8Text); }
void PrintNote(const std::string& utf8Text) { WriteLine(utf8Text); }

}  // namespace console
