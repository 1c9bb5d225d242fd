#pragma once
// One MIDI output endpoint behind the output service: the built-in synthesizer, an external
// port, or a test device. The service owns the handle bookkeeping; a device only opens,
// closes and delivers bytes.
#include <QString>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace platform {

// Result codes of the output service; 0 is success. Each has a Chinese text (errorText).
enum MidiResult : int {
    MidiOk = 0,
    MidiErrUnspecified = 1,
    MidiErrBadDeviceId = 2,
    MidiErrAllocated = 4,      // the device is in use by another program
    MidiErrInvalidHandle = 5,  // nothing open, or a handle that was closed
    MidiErrNoDriver = 6,
    MidiErrNoMemory = 7,
    MidiErrNotReady = 67,      // the port vanished (server stopped, cable pulled)
    MidiErrBadData = 70,       // a data byte outside 0–127
};

// When a message is meant to sound, on the monotonic clock (std::chrono::steady_clock,
// nanoseconds since its epoch). Live playing goes at once, stamped with the time it was sent; a
// score's step is scheduled at the step's deadline, and a device that can place it on its own
// clock (the built-in synthesizer) plays it a constant lead after that time, at its exact frame.
struct MidiStamp {
    std::int64_t ns = 0;
    bool scheduled = false;
};

class MidiOutputDevice {
public:
    virtual ~MidiOutputDevice() = default;
    virtual QString productName() const = 0;
    // Returns a MidiResult.
    virtual int open() = 0;
    virtual void close() = 0;
    // Delivers one complete message (1–3 bytes). Returns a MidiResult.
    virtual int send(const std::uint8_t* bytes, std::size_t count) = 0;
    // The same with its stamp; a device without a clock of its own sends at once.
    virtual int sendStamped(const std::uint8_t* bytes, std::size_t count, MidiStamp stamp) {
        (void)stamp;
        return send(bytes, count);
    }
};

// Supplies the devices of one kind (the synthesizer, ALSA ports, JACK ports, a test device).
// Asked afresh each time the program lists the devices.
class MidiDeviceProvider {
public:
    virtual ~MidiDeviceProvider() = default;
    virtual std::vector<std::shared_ptr<MidiOutputDevice>> devices() = 0;
};

}  // namespace platform
