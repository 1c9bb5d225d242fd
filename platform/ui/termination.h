#pragma once
// A request from outside to end the program (SIGTERM from the session or `kill`, SIGINT from the
// terminal, SIGHUP when the terminal goes away), delivered to the event loop so that the
// program ends by the same path as its exit button: notes released, devices closed, files
// finished. The signal handler itself only writes a byte to a pipe.
#include <functional>

namespace platform {

// Installs the handlers once; `handler` runs on the thread of the event loop, once per signal.
// Elsewhere than on Unix it does nothing.
void onTerminationRequest(std::function<void()> handler);

}  // namespace platform
