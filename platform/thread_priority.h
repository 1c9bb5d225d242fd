#pragma once
namespace platform {
// Puts the calling thread behind the program's other threads for as long as it lives: work done
// in the background while starting (drawing the keyboard map) then takes
// only the time the window leaves over. One way only (an ordinary user may not raise a priority
// again), so only for a thread that ends with its task; threads it starts inherit the priority.
// Nothing may wait for such a thread: on a busy machine it gets next to no time at all.
void lowerThisThreadPriority();
}  // namespace platform
