#pragma once
// Paces the repaints of a progress handler: a long import reports hundreds of thousands
// of messages, and letting the windows repaint after each one costs far more than the
// work it reports. The handler still takes every text; it lets the windows repaint at
// the first message and then at most once per interval.
#include <QElapsedTimer>

namespace quillon {

class TRepaintPacer {
public:
    explicit TRepaintPacer(qint64 intervalMs = 40) : FInterval(intervalMs) {}

    // True when the windows should repaint now.
    bool Due() {
        if (FClock.isValid() && FClock.elapsed() < FInterval) return false;
        FClock.start();
        return true;
    }

private:
    QElapsedTimer FClock;
    qint64 FInterval;
};

}  // namespace quillon
