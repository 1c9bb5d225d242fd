/*
 * Collects recorded audio from a callback and hands out copies to the reader. Samples and block
 * records grow together under one mutex, and each record holds the index of its first sample,
 * which lets a frame be traced back to a time.
 */
#include "testing/captured_frames.h"

#include <algorithm>

namespace testing {

void CapturedFrames::reserve(std::size_t frames, std::size_t blocks) {
    std::lock_guard lock(mutex_);
    samples_.reserve(frames);
    blocks_.reserve(blocks);
}

void CapturedFrames::append(const float* data, std::size_t frames, std::chrono::steady_clock::time_point arrived) {
    std::lock_guard lock(mutex_);
    // Recorded before the samples go in, while the size is still this block's first index.
    blocks_.push_back({arrived, samples_.size(), static_cast<unsigned int>(frames)});
    samples_.insert(samples_.end(), data, data + frames);
}

std::vector<float> CapturedFrames::samples() const {
    std::lock_guard lock(mutex_);
    return samples_;
}

std::vector<float> CapturedFrames::samples(std::size_t from, std::size_t count) const {
    std::lock_guard lock(mutex_);
    // Clamped in this order so that the subtraction cannot wrap: with 1000 frames held, 500 from
    // 900 give 100, and a start beyond the end gives none.
    from = std::min(from, samples_.size());
    count = std::min(count, samples_.size() - from);
    return std::vector<float>(samples_.begin() + from, samples_.begin() + from + count);
}

std::vector<CapturedFrames::Block> CapturedFrames::blocks() const {
    std::lock_guard lock(mutex_);
    return blocks_;
}

std::size_t CapturedFrames::frames() const {
    std::lock_guard lock(mutex_);
    return samples_.size();
}

std::chrono::steady_clock::time_point CapturedFrames::timeOfFrame(std::size_t frame) const {
    std::lock_guard lock(mutex_);
    // Blocks are in order of their first frame.
    auto it = std::upper_bound(blocks_.begin(), blocks_.end(), frame,
                               [](std::size_t f, const Block& b) { return f < b.firstFrame; });
    // No block starts at or before the frame, so a default time point is returned, as it is for a
    // frame not yet captured.
    if (it == blocks_.begin()) return {};
    const Block& b = *(it - 1);
    if (frame >= b.firstFrame + b.frames) return {};
    // In a block of 480 frames starting at 480, frame 720 has 240 frames from itself to the end,
    // so its time is 5 ms before the arrival.
    const std::size_t after = b.firstFrame + b.frames - frame;
    return b.arrived - std::chrono::nanoseconds(static_cast<long long>(after * 1e9 / 48000));
}

void CapturedFrames::clear() {
    std::lock_guard lock(mutex_);
    samples_.clear();
    blocks_.clear();
}

}  // namespace testing
