#pragma once
namespace platform {
// Starts connecting to the desktop's session bus on a worker thread. Qt's accessibility bridge
// connects the first time a window is shown and waits for it there; begun while the window is
// being made, the connection is ready (or has failed) by then. Without a session bus, D-Bus
// first tries to start one, which here held the first frame up by 15–25 ms. Does nothing where
// Qt has no D-Bus.
void connectSessionBusAhead();
}  // namespace platform
