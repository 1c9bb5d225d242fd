#pragma once
// What flows into and out of the audio engine besides MIDI: sources mixed into the output, taps
// that copy audio out to an ordinary thread, and a play-back source fed from an ordinary thread.
// All audio here is 32-bit float at the engine's sample rate (AudioEngine::sampleRate()).
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "platform/audio/spsc_ring.h"
#include "platform/audio/stream_clock.h"

namespace platform {

// What starts a paused stream again (the engine). wake() is cheap and never blocks: an atomic
// increment, and a semaphore release only when the stream is paused.
class AudioWaker {
public:
    virtual void wake() noexcept = 0;

protected:
    ~AudioWaker() = default;
};

// Something the engine mixes into its output. render() runs on the audio thread, once per slice
// of at most AudioEngine::kSliceFrames frames, and must be real-time safe: no locks another
// thread holds, no allocation, no file or log I/O.
class AudioSource {
public:
    virtual ~AudioSource() = default;
    // Adds (does not overwrite) `frames` frames into `left` and `right`.
    virtual void render(float* left, float* right, int frames) noexcept = 0;
    // What the engine calls: the same, told where the slice sits on the stream and its clock. A
    // source that places events at their own frame renders up to each one, applies it and renders
    // on; the default ignores the time.
    virtual void renderAt(float* left, float* right, int frames, const SliceTime& time) noexcept {
        (void)time;
        render(left, right, frames);
    }
    // An ordinary thread (the engine's), while the audio thread does not render this source:
    // render() runs at `sampleRate` from now on. The engine calls it before the source first
    // renders, and again before it renders at another rate (a stream reopened on a server that
    // runs at another rate); a source whose sound depends on the rate retunes here.
    virtual void prepare(int sampleRate) { (void)sampleRate; }
    // Audio thread, after render(): true when this source will stay silent until it is sent
    // something (which it then announces with wakeAudio()). While every source is idle and no
    // tap is on, the engine may pause its stream. A source that cannot tell stays false.
    virtual bool idle() const noexcept { return false; }

    // The engine sets this while the source is in its mix: before the audio thread may first
    // render it, and cleared only once it renders it no more.
    void setWaker(AudioWaker* waker) { waker_.store(waker, std::memory_order_release); }

protected:
    // Any thread: whether an engine may be rendering this source.
    bool inMix() const noexcept { return waker_.load(std::memory_order_acquire) != nullptr; }
    // Any thread: after queueing something for render(), so that a paused stream starts again.
    void wakeAudio() noexcept {
        if (AudioWaker* w = waker_.load(std::memory_order_acquire)) w->wake();
    }

private:
    std::atomic<AudioWaker*> waker_{nullptr};
};

// A copy of a stereo stream for one ordinary reader (the recorder). Off until enabled, so nothing
// piles up unread; when the reader falls more than the capacity behind, the newest frames are
// dropped and counted, never waited for. The frames carry their sample rate: where the stream
// was reopened at another rate, read() stops at the change and the next read gives the new rate.
class AudioTap {
public:
    AudioTap(std::size_t capacityFrames, int sampleRate, AudioWaker* waker = nullptr);

    // --- The reader ---
    // Turning the tap on first discards whatever an earlier session left unread, and keeps a
    // paused stream running again for as long as the tap is on.
    void setEnabled(bool on);
    bool enabled() const { return enabled_.load(std::memory_order_acquire); }
    // Interleaved stereo frames (left, right, left, ...), all at one rate, left in *sampleRate;
    // returns how many were copied.
    std::size_t read(float* interleaved, std::size_t maxFrames, int* sampleRate = nullptr);
    std::size_t availableFrames() const { return ring_.readAvailable() / 2; }
    std::uint64_t droppedFrames() const { return dropped_.load(std::memory_order_relaxed); }

    // --- The engine, between two streams (nothing is pushed meanwhile) ---
    // Frames pushed from now on are at `sampleRate`.
    void markRate(int sampleRate);

    // Silence put in where the stream stood still (milliseconds in all, since the tap was made).
    std::uint64_t silenceFilledMs() const { return silenceFilledMs_.load(std::memory_order_relaxed); }

    // --- The audio thread ---
    // Frames rendered at `rate`, at `nowNs` on the steady clock. Where the stream stood still
    // longer than a moment since the last push (a server lost and another opened, a server that
    // stopped asking for audio), silence for that time goes in first: what reads the tap keeps
    // the time, as a recording must. A `nowNs` of 0 (rendering offline, on no clock) fills
    // nothing.
    void push(const float* interleaved, std::size_t frames, int rate, std::int64_t nowNs) noexcept;

private:
    struct RateMark {
        std::uint64_t at;  // the first frame at the rate, counted in frames pushed
        int rate;
    };
    void takeMarks();

    SpscRing<float> ring_;
    SpscRing<RateMark> marks_{64};
    AudioWaker* waker_;
    std::atomic<bool> enabled_{false};
    std::atomic<std::uint64_t> pushed_{0};
    std::atomic<std::uint64_t> dropped_{0};
    std::atomic<std::uint64_t> silenceFilledMs_{0};
    std::atomic<bool> fresh_{true};  // set when turned on: the next push starts the reckoning
    std::int64_t expectedNs_ = 0;    // the audio thread's: when the audio pushed so far runs out
    int markedRate_;       // the engine's: the rate of the last mark
    bool filled_ = false;     // the reader's: the ring's memory is there (see setEnabled)
    std::uint64_t read_ = 0;  // the reader's: frames read or discarded
    int readRate_;            // the reader's: the rate of the next frame
};

// Play-back of recorded audio: an ordinary thread decodes (and resamples to the engine's rate)
// and writes frames; the audio thread plays them as they come, and plays silence when none are
// waiting. Add it to the engine with AudioEngine::addSource.
class PlaybackSource : public AudioSource {
public:
    explicit PlaybackSource(std::size_t capacityFrames = 48000);

    // --- The feeding thread ---
    // Interleaved stereo; returns how many frames fitted (write the rest later).
    std::size_t write(const float* interleaved, std::size_t frames);
    std::size_t writableFrames() const { return ring_.writeAvailable() / 2; }
    // Frames queued but not yet played.
    std::size_t queuedFrames() const { return ring_.readAvailable() / 2; }
    // Frames played so far (the play-back position).
    std::uint64_t playedFrames() const { return played_.load(std::memory_order_acquire); }
    // Asks the audio thread to drop everything queued (stop, seek); done by the next slice.
    void requestClear() { clearRequested_.store(true, std::memory_order_release); }
    void setGain(float gain) { gain_.store(gain, std::memory_order_relaxed); }

    // --- The audio thread ---
    void render(float* left, float* right, int frames) noexcept override;

private:
    SpscRing<float> ring_;
    std::atomic<std::uint64_t> played_{0};
    std::atomic<bool> clearRequested_{false};
    std::atomic<float> gain_{1.0f};
};

}  // namespace platform
