#pragma once
// One attach made on a thread of its own, so that the windows stay painted and can take a
// Cancel while the server, or a lock the embedded engine waits for, keeps it waiting.
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "fib/FIBDatabase.h"

class QEventLoop;

namespace quillon {

class TConnectAttempt {
public:
    enum class TOutcome { Attached, Failed, Cancelled, TimedOut };

    // Starts attaching at once, with "name=value" parameter lines.
    TConnectAttempt(const std::string& name, const std::vector<std::string>& params);
    // An attempt not taken is given up: an attachment that still comes is detached on the
    // attaching thread, and nothing of it reaches the program.
    ~TConnectAttempt();
    TConnectAttempt(const TConnectAttempt&) = delete;
    TConnectAttempt& operator=(const TConnectAttempt&) = delete;

    // Processes the program's events until the attach ends, Cancel is called, or timeout
    // has passed.
    TOutcome Wait(std::chrono::milliseconds timeout);
    // Ends a running Wait with Cancelled (called from an event handler during Wait).
    void Cancel();

    // After Attached: the attachment. After Failed: throws the attach's error.
    fib::TAttachment Take();

    // Attaches that have not ended yet, also of attempts given up. A program that ends
    // while some wait must not wait for the engine with them.
    static int Unfinished();

private:
    struct TShared;
    std::shared_ptr<TShared> FShared;
    QEventLoop* FLoop = nullptr;
    bool FCancelled = false;
};

}  // namespace quillon
