/*
 * Sums two stereo streams into 16-bit samples under one gain, shared by both channels and carried
 * from block to block and call to call. Each block is measured before it is scaled, so the gain
 * fits the peak from the first sample. One mixer therefore serves one continuous stream.
 */
#include "controls/take_mixer.h"

#include <algorithm>
#include <cmath>

namespace controls {
namespace {
constexpr std::size_t kBlock = 64;
constexpr double kReleaseSeconds = 0.3;
}  // namespace

// At 48000 Hz the exponent is -64 / 14400, so each full block closes about 0.44% of the gap to the
// wanted gain.
TakeMixer::TakeMixer(int sampleRate)
    : release_(static_cast<float>(1.0 - std::exp(-double(kBlock) / (kReleaseSeconds * std::max(sampleRate, 1))))) {}

void TakeMixer::mix(const float* program, const float* capture, std::size_t frames, std::int16_t* out) {
    float sum[2 * kBlock];
    for (std::size_t done = 0; done < frames; done += kBlock) {
        const std::size_t n = std::min(kBlock, frames - done);
        float peak = 0.0f;
        for (std::size_t i = 0; i < 2 * n; ++i) {
            float s = 0.0f;
            if (program) s += program[2 * done + i];
            if (capture) s += capture[2 * done + i];
            // An infinity would drive the gain to zero, and a NaN would pass through the clamp
            // into lrint.
            if (!std::isfinite(s)) s = 0.0f;
            sum[i] = s;
            peak = std::max(peak, std::fabs(s));
        }
        // A peak of 1.96 asks for a gain of 0.5, which brings it to 0.98, written as 32112.
        const float wanted = peak > kThreshold ? kThreshold / peak : 1.0f;
        const float from = gain_;
        const float to = wanted < from ? wanted : from + (wanted - from) * release_;
        gain_ = to;
        for (std::size_t i = 0; i < n; ++i) {
            // A falling gain holds for the whole block (its peak may be the first frame); a
            // rising one ramps back smoothly.
            const float ramp = from + (to - from) * float(i + 1) / float(n);
            const float g = to < from ? to : ramp;
            for (int c = 0; c < 2; ++c) {
                const float v = std::clamp(sum[2 * i + c] * g, -1.0f, 1.0f);
                out[2 * (done + i) + c] = static_cast<std::int16_t>(std::lrint(v * 32767.0f));
            }
        }
    }
}

}  // namespace controls
