#pragma once
// Termination signals in a program that uses the client library. Once connected, the
// library handles SIGINT and SIGTERM itself: it shuts its connections down and the
// program goes on without them. A program that ends cleanly on these signals takes them
// over here: the library's shutdown is refused and the program is told instead.
#include <functional>

namespace fib {

// Called on a thread of the client library or of this module, never in the signal
// handler itself, possibly twice for one signal: the handler only hands the request on
// (to the program's event loop).
using TTerminationHandler = std::function<void()>;

// Installs handler for SIGINT and SIGTERM, in place of the library's shutdown; a second
// call replaces the handler, an empty one gives the signals back to the library.
void OnTerminationSignal(TTerminationHandler handler);

}  // namespace fib
