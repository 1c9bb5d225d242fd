#pragma once
// The program's one audio stream: 48 kHz stereo float, 256-frame periods, rendered in 64-frame
// slices. Sources (the built-in synthesizer, recording play-back) are mixed, passed through a
// soft limiter and a master fade, and written to the sound server; the same render path runs on
// a clock-paced null device where there is no server or card, and offline for tests.
//
// Threads: render() of every source runs on the audio thread (the driver's). Everything else in
// this class is for ordinary threads. Nothing on the audio thread locks, allocates or logs.
//
// For the recorder:
//   auto engine = platform::AudioEngine::shared();   // keeps the stream alive while held
//   engine->outputTap().setEnabled(true);            // what the user hears, post-mix
//   engine->setInputEnabled(true);                   // reopens duplex where a capture device exists
//   engine->inputTap().setEnabled(true);             // the microphone, stereo
//   ... a reader thread calls tap.read(buffer, frames) every few tens of milliseconds ...
//   auto play = std::make_shared<platform::PlaybackSource>();
//   engine->addSource(play);   // a feeder thread writes decoded frames; removeSource() when done
#include <QString>
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/audio/audio_driver.h"
#include "platform/audio/audio_stream.h"

namespace platform {

class AudioEngine {
public:
    static constexpr int kSliceFrames = 64;
    static constexpr int kMaxSources = 8;

    struct Options {
        enum class Driver {
            Auto,     // the first server that opens, in `order`; the null device if none does
            Null,     // the clock-paced null device
            Offline,  // no thread at all: the caller pulls frames with renderOffline()
        };
        Driver driver = Driver::Auto;
        std::vector<AudioBackend> order = {AudioBackend::PulseAudio, AudioBackend::Alsa, AudioBackend::Jack};
        int sampleRate = 48000;
        int periodFrames = 256;
        int buffers = 2;     // server-side buffering in periods (2 ≈ 11 ms through PulseAudio)
        bool input = false;  // capture from the start (see setInputEnabled)
    };

    explicit AudioEngine(Options options);
    AudioEngine() : AudioEngine(Options{}) {}
    // Fades out, stops the stream and ends the driver's thread.
    ~AudioEngine();
    AudioEngine(const AudioEngine&) = delete;
    AudioEngine& operator=(const AudioEngine&) = delete;

    // The engine the program shares: created on first use with `options`, kept for as long as
    // someone holds it (the open built-in synthesizer, a recording), then stopped. Later callers
    // get the running engine whatever options they pass.
    static std::shared_ptr<AudioEngine> shared(const Options& options);
    static std::shared_ptr<AudioEngine> shared() { return shared(Options{}); }

    AudioBackend backend() const { return backend_.load(); }
    QString outputName() const;
    QString inputName() const;
    int sampleRate() const { return sampleRate_; }
    int periodFrames() const { return periodFrames_; }
    int buffers() const { return buffers_; }
    bool inputActive() const { return inputChannels_.load() > 0; }

    // Opens (or closes) the capture side: the stream is reopened duplex on the same server, with
    // a short fade. Returns whether input is now running (false where there is no capture device,
    // and always on the null and offline devices).
    bool setInputEnabled(bool on);

    // Adds a source to the mix; the engine keeps it alive until removed.
    void addSource(std::shared_ptr<AudioSource> source);
    // Takes a source out of the mix; on return the audio thread no longer touches it.
    void removeSource(const std::shared_ptr<AudioSource>& source);

    // What the user hears (after the limiter and the fade), and the capture input.
    AudioTap& outputTap() { return outputTap_; }
    AudioTap& inputTap() { return inputTap_; }

    // Offline engines only: renders `frames` frames synchronously into `interleaved` stereo.
    void renderOffline(float* interleaved, int frames);

    // Fades out and stops the stream; sources stay attached. Idempotent.
    void stop();
    bool running() const;
    std::uint64_t framesRendered() const { return framesRendered_.load(std::memory_order_acquire); }

private:
    static void renderCallback(void* self, float* out, const float* in, int inChannels, int frames) noexcept;
    void render(float* out, const float* in, int inChannels, int frames) noexcept;
    void renderSlice(float* out, int frames) noexcept;
    void openDriver(bool input, bool sameBackend);
    void fadeOutAndCloseDriver();
    void waitForRenderToLeave() const;

    Options options_;
    std::atomic<AudioBackend> backend_{AudioBackend::Offline};
    QString outputName_;  // guarded by control_
    QString inputName_;
    int sampleRate_ = 48000;
    int periodFrames_ = 256;
    int buffers_ = 0;
    std::atomic<int> inputChannels_{0};

    mutable std::mutex control_;  // ordinary threads: sources, driver changes
    std::vector<std::shared_ptr<AudioSource>> owned_;
    std::array<std::atomic<AudioSource*>, kMaxSources> slots_{};
    // Odd while the audio thread is inside render(); lets removeSource wait it out.
    std::atomic<std::uint64_t> renderSeq_{0};
    std::atomic<std::uint64_t> framesRendered_{0};

    AudioTap outputTap_;
    AudioTap inputTap_;

    // Audio-thread state.
    float left_[kSliceFrames] = {};
    float right_[kSliceFrames] = {};
    std::vector<float> inputScratch_;
    float limiterGain_ = 1.0f;
    float fadeGain_ = 1.0f;
    float fadeStep_ = 0.0f;
    std::atomic<float> fadeTarget_{1.0f};
    std::atomic<bool> fadedOut_{false};

    // Created last, destroyed first: it calls into everything above.
    std::unique_ptr<AudioDriver> driver_;
};

}  // namespace platform
