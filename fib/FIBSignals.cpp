#include "fib/FIBSignals.h"

#include <ibase.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <mutex>
#include <thread>

namespace fib {

namespace {

std::mutex gMutex;
TTerminationHandler gHandler;
bool gRegistered = false;
int gWake[2] = {-1, -1};

void CallHandler() {
    std::lock_guard<std::mutex> lock(gMutex);
    if (gHandler) gHandler();
}

// The library's shutdown asks for confirmation first; a non-zero answer refuses it.
int Confirm(const int reason, const int, void*) {
    if (reason != fb_shutrsn_signal) return 0;
    {
        std::lock_guard<std::mutex> lock(gMutex);
        if (!gHandler) return 0;
    }
    CallHandler();
    return 1;
}

// The library's own handler does not always pass a signal on to its shutdown (a signal
// soon after a connect can be lost there), so the program's handler hears it too: the
// signal handler only writes a byte, a thread of ours hands the request on.
void OnSignal(int) {
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = write(gWake[1], &byte, 1);
    errno = saved;
}

void WatchSignals() {
    for (;;) {
        char byte = 0;
        const ssize_t got = read(gWake[0], &byte, 1);
        if (got == 1)
            CallHandler();
        else if (got < 0 && errno == EINTR)
            continue;
        else
            return;
    }
}

struct sigaction gPrevious[2];
bool gCatching = false;
constexpr int kSignals[2] = {SIGINT, SIGTERM};

// Called with gMutex held.
void CatchSignals(const bool on) {
    if (on == gCatching) return;
    if (on) {
        if (gWake[0] < 0) {
            if (pipe2(gWake, O_CLOEXEC) != 0) return;
            std::thread(WatchSignals).detach();
        }
        struct sigaction action {};
        action.sa_handler = OnSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        for (int i = 0; i < 2; ++i) sigaction(kSignals[i], &action, &gPrevious[i]);
    } else {
        for (int i = 0; i < 2; ++i) sigaction(kSignals[i], &gPrevious[i], nullptr);
    }
    gCatching = on;
}

}  // namespace

void OnTerminationSignal(TTerminationHandler handler) {
    std::lock_guard<std::mutex> lock(gMutex);
    gHandler = std::move(handler);
    CatchSignals(static_cast<bool>(gHandler));
    if (gRegistered) return;
    ISC_STATUS_ARRAY status{};
    fb_shutdown_callback(status, Confirm, fb_shut_confirmation, nullptr);
    gRegistered = status[1] == 0;
}

}  // namespace fib
