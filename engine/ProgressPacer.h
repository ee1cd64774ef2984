#pragma once
// Paces how often progress is shown: a long import reports hundreds of thousands of
// messages, and showing each one (a repaint, a terminal line) costs far more than the work
// it reports. Whoever shows progress still takes every text; it shows one at most once
// per interval.
#include <chrono>

class TProgressPacer {
public:
    using Clock = std::chrono::steady_clock;
    explicit TProgressPacer(Clock::duration interval) : FInterval(interval) {}

    // True at the first call and then once per interval (the interval starts again).
    bool Due() {
        const auto now = Clock::now();
        if (FStarted && now - FShown < FInterval) return false;
        Restart(now);
        return true;
    }
    // Something was shown now: the next interval starts here.
    void Restart(Clock::time_point now = Clock::now()) {
        FShown = now;
        FStarted = true;
    }

private:
    Clock::duration FInterval;
    Clock::time_point FShown{};
    bool FStarted = false;
};
