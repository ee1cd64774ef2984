#include "ui/ConnectAttempt.h"

#include <QEventLoop>
#include <QTimer>

#include <atomic>
#include <exception>
#include <mutex>
#include <thread>

namespace quillon {

namespace {
std::atomic<int> RunningAttaches{0};
}  // namespace

// What the attaching thread and the attempt share; the thread never sees the attempt or a
// window, so an attempt given up may be destroyed at any time.
struct TConnectAttempt::TShared {
    std::mutex Mutex;
    bool Done = false;
    bool Abandoned = false;
    fib::TAttachment Result;
    std::exception_ptr Error;
};

TConnectAttempt::TConnectAttempt(const std::string& name, const std::vector<std::string>& params)
    : FShared(std::make_shared<TShared>()) {
    ++RunningAttaches;
    std::thread([shared = FShared, name, params] {
        {
            fib::TAttachment attachment;
            std::exception_ptr error;
            try {
                attachment = fib::Attach(name, params);
            } catch (...) {
                error = std::current_exception();
            }
            const std::lock_guard<std::mutex> lock(shared->Mutex);
            shared->Done = true;
            if (!shared->Abandoned) {
                shared->Result = std::move(attachment);
                shared->Error = error;
            }
            // An attachment nobody waits for any more is detached as it leaves this scope.
        }
        --RunningAttaches;
    }).detach();
}

TConnectAttempt::~TConnectAttempt() {
    fib::TAttachment dropped;  // detached after the lock is released
    const std::lock_guard<std::mutex> lock(FShared->Mutex);
    FShared->Abandoned = true;
    dropped = std::move(FShared->Result);
}

TConnectAttempt::TOutcome TConnectAttempt::Wait(std::chrono::milliseconds timeout) {
    const auto done = [this] {
        const std::lock_guard<std::mutex> lock(FShared->Mutex);
        return FShared->Done;
    };
    if (!done()) {
        QEventLoop loop;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (done()) loop.quit();
        });
        poll.start(20);
        bool timedOut = false;
        QTimer::singleShot(timeout, &loop, [&] {
            timedOut = true;
            loop.quit();
        });
        FLoop = &loop;
        FCancelled = false;
        loop.exec();
        FLoop = nullptr;
        // The program ending its event loops counts as a Cancel.
        if (FCancelled) return TOutcome::Cancelled;
        if (!done()) return timedOut ? TOutcome::TimedOut : TOutcome::Cancelled;
    }
    const std::lock_guard<std::mutex> lock(FShared->Mutex);
    return FShared->Error ? TOutcome::Failed : TOutcome::Attached;
}

void TConnectAttempt::Cancel() {
    if (!FLoop) return;
    FCancelled = true;
    FLoop->quit();
}

fib::TAttachment TConnectAttempt::Take() {
    const std::lock_guard<std::mutex> lock(FShared->Mutex);
    if (FShared->Error) std::rethrow_exception(FShared->Error);
    return std::move(FShared->Result);
}

int TConnectAttempt::Unfinished() { return RunningAttaches; }

}  // namespace quillon
