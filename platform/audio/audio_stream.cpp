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

void AudioTap::push(const float* interleaved, std::size_t frames) noexcept {
    if (!enabled_.load(std::memory_order_acquire)) return;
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
