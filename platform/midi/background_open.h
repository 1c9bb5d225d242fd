#pragma once
// A device opened on a worker thread, so whoever opens it does not wait. The built-in
// synthesizer's open() waits for its SoundFont and starts the sound output, which would hold
// the window back at start-up; behind this it happens while the window appears.
//
// Messages sent while the opening is under way are kept in order and delivered by the worker
// the moment it has opened the device. A note-on does not join that queue: it waits for the
// opening to finish, so a key pressed in the first moments sounds as soon as sound is possible
// and for as long as it is held, and its release (sent later) can never overtake it. Should the
// opening fail, every later send returns its error, as the device's own open() would have.
// Every message keeps its stamp (MidiStamp) on the way, queued or not: a score's step queued
// while the synthesizer opens is still placed at its deadline, or goes at once if that has passed.
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/midi/output_device.h"

namespace platform {

class BackgroundOpenDevice final : public MidiOutputDevice {
public:
    explicit BackgroundOpenDevice(std::shared_ptr<MidiOutputDevice> device);
    ~BackgroundOpenDevice() override;  // waits for an opening under way, then closes

    QString productName() const override;
    // Starts the opening and returns MidiOk at once (MidiErrAllocated when already open).
    int open() override;
    // Waits for the opening, then closes the device.
    void close() override;
    int send(const std::uint8_t* bytes, std::size_t count) override;
    int sendStamped(const std::uint8_t* bytes, std::size_t count, MidiStamp stamp) override;

    // Waits until the opening has finished; the device's own result.
    int waitUntilOpened();
    std::shared_ptr<MidiOutputDevice> device() const { return device_; }

private:
    std::shared_ptr<MidiOutputDevice> device_;
    bool open_ = false;   // the caller's view: open() called and not closed
    std::thread opener_;
    std::mutex mutex_;    // guards what follows, and orders the device's sends between threads
    std::condition_variable opened_;
    bool finished_ = false;
    int result_ = MidiOk;
    struct Queued {
        std::vector<std::uint8_t> bytes;
        MidiStamp stamp;
    };
    std::vector<Queued> queued_;
};

}  // namespace platform
