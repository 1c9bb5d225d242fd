#pragma once
// Sound streams the test drives itself, for the audio engine (AudioEngine::Options::opener):
// each open gives a stream at the next rate of a list, the test's own thread renders it period
// by period as its audio thread, and says when its server goes away. An open can be held, as a
// sound server holds it that takes seconds to answer.
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/audio/audio_engine.h"

namespace testing {

class ManualAudioDrivers {
public:
    // The rates of the streams opened one after the other; the last one repeats.
    explicit ManualAudioDrivers(std::vector<int> rates, int periodFrames = 256);
    ~ManualAudioDrivers();
    ManualAudioDrivers(const ManualAudioDrivers&) = delete;
    ManualAudioDrivers& operator=(const ManualAudioDrivers&) = delete;

    // For AudioEngine::Options::opener; the drivers must outlive the engine.
    platform::AudioEngine::Options::DriverOpener opener();

    // One period of the open stream, interleaved stereo, rendered on the calling thread; empty
    // while no stream is open or the stream is paused or stopped. askedNs: the stream's clock
    // (AudioRenderFunction), the time the test says this period was asked for; 0: now.
    // Without capture, a duplex stream's input gives nothing this period (a stalled device).
    std::vector<float> render(std::int64_t askedNs = 0, bool capture = true);
    // The open stream's server went away (the engine opens another stream).
    void lose();

    // While held, an open waits (in the engine's thread) until released.
    void hold();
    void release();
    bool openWaiting() const;
    // Streams opened so far, and the rate of the open one (0: none).
    int opened() const;
    int openRate() const;

private:
    class Driver;
    mutable std::mutex mutex_;  // test tool: the engine's threads may wait here
    std::condition_variable changed_;
    std::vector<int> rates_;
    int periodFrames_;
    int opened_ = 0;
    bool held_ = false;
    bool waiting_ = false;
    Driver* current_ = nullptr;
};

}  // namespace testing
