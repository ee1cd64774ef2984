#include "fib/FIBSignals.h"

#include <ibase.h>

#include <mutex>

namespace fib {

namespace {

std::mutex gMutex;
TTerminationHandler gHandler;
bool gRegistered = false;

// The library's shutdown asks for confirmation first; a non-zero answer refuses it.
int Confirm(const int reason, const int, void*) {
    if (reason != fb_shutrsn_signal) return 0;
    std::lock_guard<std::mutex> lock(gMutex);
    if (!gHandler) return 0;
    gHandler();
    return 1;
}

}  // namespace

void OnTerminationSignal(TTerminationHandler handler) {
    std::lock_guard<std::mutex> lock(gMutex);
    gHandler = std::move(handler);
    if (gRegistered) return;
    ISC_STATUS_ARRAY status{};
    fb_shutdown_callback(status, Confirm, fb_shut_confirmation, nullptr);
    gRegistered = status[1] == 0;
}

}  // namespace fib
