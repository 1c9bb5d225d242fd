#pragma once
// What a monitor recorder has captured: mono frames at 48 kHz in the order they arrived, each
// block stamped with the steady clock when it came. The recorders of the PulseAudio and the
// PipeWire test servers share it; their callbacks append, the test reads copies.
#include <chrono>
#include <cstddef>
#include <mutex>
#include <vector>

namespace testing {

class CapturedFrames {
public:
    struct Block {
        std::chrono::steady_clock::time_point arrived;
        std::size_t firstFrame;  // index of its first frame in samples()
        unsigned int frames;
    };
    // Copies of what has arrived so far (all of it, or `count` frames from `from` on).
    std::vector<float> samples() const;
    std::vector<float> samples(std::size_t from, std::size_t count) const;
    std::vector<Block> blocks() const;
    std::size_t frames() const;
    // The arrival time of a frame: its block's arrival minus the frames after it in the block.
    std::chrono::steady_clock::time_point timeOfFrame(std::size_t frame) const;
    void clear();

protected:
    // Room for this much, so that the callback does not copy everything while a take records.
    void reserve(std::size_t frames, std::size_t blocks);
    // From the recorder's callback (a test tool: it may lock).
    void append(const float* data, std::size_t frames, std::chrono::steady_clock::time_point arrived);

private:
    mutable std::mutex mutex_;
    std::vector<float> samples_;
    std::vector<Block> blocks_;
};

}  // namespace testing
