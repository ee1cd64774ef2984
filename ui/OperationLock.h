#pragma once
// One engine operation at a time. While a lock is held the program shows the hourglass
// and takes no input: keyboard and mouse events and close requests are dropped (a modal
// box that the operation itself shows still works), so nothing can start a second
// operation, neither now nor once the first has ended.
#include <QObject>

#include "engine/ProgressPacer.h"

namespace quillon {

class TOperationLock : public QObject {
    Q_OBJECT
public:
    TOperationLock();
    ~TOperationLock() override;
    TOperationLock(const TOperationLock&) = delete;
    TOperationLock& operator=(const TOperationLock&) = delete;

    // False when another operation already holds the lock; this one then does nothing.
    bool Acquired() const { return FAcquired; }
    static bool Running();

    // Lets the windows repaint while the operation works, a few dozen times a second at
    // most; input stays dropped.
    static void KeepPainted();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool FAcquired = false;
    TProgressPacer FRepaints{std::chrono::milliseconds(40)};
};

}  // namespace quillon
