#pragma once
// Mixes what the user hears with the microphone into 16-bit samples for the take. The sum of two
// full-scale signals would clip: a peak limiter (instant attack within a 64-frame block, slow
// release) keeps every sample below full scale, so the take never wraps or flattens. A signal
// that stays below the threshold passes unchanged.
#include <cstddef>
#include <cstdint>

namespace controls {

class TakeMixer {
public:
    static constexpr float kThreshold = 0.98f;

    explicit TakeMixer(int sampleRate);

    // Interleaved stereo; either input may be null (silence). Writes 2 × frames samples.
    void mix(const float* program, const float* capture, std::size_t frames, std::int16_t* out);

    float gain() const { return gain_; }

private:
    float gain_ = 1.0f;
    float release_;  // fraction of the way back to unity per 64-frame block
};

}  // namespace controls
