#include "platform/audio/audio_stream.h"

#include <algorithm>

namespace platform {

AudioTap::AudioTap(std::size_t capacityFrames, int sampleRate, AudioWaker* waker)
    : ring_(capacityFrames * 2, SpscRing<float>::Storage::Untouched),
      waker_(waker),
      markedRate_(sampleRate),
      readRate_(sampleRate) {}

void AudioTap::setEnabled(bool on) {
    // Seconds of room for a take that most sessions never record: the memory is made real the
    // first time the tap goes on, here, so the audio thread never takes a page fault in it. The
    // audio thread has not touched the ring before that.
    if (on && !filled_) {
        ring_.fillStorage();
        filled_ = true;
    }
    if (on && !enabled()) {
        const std::size_t unread = ring_.readAvailable();
        ring_.discardAll();
        read_ += unread / 2;
        takeMarks();
    }
    if (on) fresh_.store(true, std::memory_order_release);
    enabled_.store(on, std::memory_order_release);
    if (on && waker_) waker_->wake();
}

// The marks the reader has reached: the rate of the next frame.
void AudioTap::takeMarks() {
    while (const RateMark* mark = marks_.front()) {
        if (mark->at > read_) break;
        readRate_ = mark->rate;
        marks_.pop();
    }
}

std::size_t AudioTap::read(float* interleaved, std::size_t maxFrames, int* sampleRate) {
    takeMarks();
    if (const RateMark* next = marks_.front()) maxFrames = std::min<std::size_t>(maxFrames, next->at - read_);
    // The writer only ever adds whole frames, so the readable count is always even.
    const std::size_t frames = ring_.read(interleaved, maxFrames * 2) / 2;
    read_ += frames;
    if (sampleRate) *sampleRate = readRate_;
    return frames;
}

void AudioTap::markRate(int sampleRate) {
    if (sampleRate == markedRate_) return;
    markedRate_ = sampleRate;
    // A ring full of unread changes would take dozens of reopenings at alternating rates.
    marks_.push(RateMark{pushed_.load(std::memory_order_acquire), sampleRate});
}

void AudioTap::push(const float* interleaved, std::size_t frames, int rate, std::int64_t nowNs) noexcept {
    if (!enabled_.load(std::memory_order_acquire)) return;
    if (rate <= 0) return;
    // Longer than any server's buffer or burst: a stream that stood still.
    constexpr std::int64_t kStandstillNs = 100'000'000;
    if (fresh_.exchange(false, std::memory_order_acq_rel) || nowNs <= 0) expectedNs_ = 0;
    if (expectedNs_ > 0 && nowNs - expectedNs_ > kStandstillNs) {
        static constexpr std::size_t kZeroFrames = 256;
        static const float zeros[2 * kZeroFrames] = {};
        auto missing = static_cast<std::size_t>((nowNs - expectedNs_) * std::int64_t(rate) / 1'000'000'000);
        silenceFilledMs_.fetch_add(static_cast<std::uint64_t>((nowNs - expectedNs_) / 1'000'000), std::memory_order_relaxed);
        while (missing > 0) {
            const std::size_t n = std::min(missing, kZeroFrames);
            if (!ring_.writeAll(zeros, n * 2)) {
                dropped_.fetch_add(missing, std::memory_order_relaxed);
                break;
            }
            pushed_.fetch_add(n, std::memory_order_release);
            missing -= n;
        }
    }
    if (nowNs > 0) expectedNs_ = std::max(expectedNs_, nowNs) + std::int64_t(frames) * 1'000'000'000 / rate;
    if (!ring_.writeAll(interleaved, frames * 2)) {
        dropped_.fetch_add(frames, std::memory_order_relaxed);
        return;
    }
    pushed_.fetch_add(frames, std::memory_order_release);
}

PlaybackSource::PlaybackSource(std::size_t capacityFrames) : ring_(capacityFrames * 2) {}

std::size_t PlaybackSource::write(const float* interleaved, std::size_t frames) {
    frames = std::min(frames, writableFrames());
    return ring_.write(interleaved, frames * 2) / 2;
}

void PlaybackSource::render(float* left, float* right, int frames) noexcept {
    if (clearRequested_.exchange(false, std::memory_order_acq_rel)) ring_.discardAll();
    const float gain = gain_.load(std::memory_order_relaxed);
    float chunk[2 * 64];
    int done = 0;
    while (done < frames) {
        const int want = std::min(frames - done, 64);
        const int got = static_cast<int>(ring_.read(chunk, static_cast<std::size_t>(want) * 2) / 2);
        for (int i = 0; i < got; ++i) {
            left[done + i] += gain * chunk[2 * i];
            right[done + i] += gain * chunk[2 * i + 1];
        }
        done += got;
        if (got < want) break;  // nothing more queued: the rest of the slice stays silent
    }
    played_.fetch_add(static_cast<std::uint64_t>(done), std::memory_order_release);
}

}  // namespace platform
