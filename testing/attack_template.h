#pragma once
// One note's attack as the built-in synthesizer plays it, dry (no reverb or chorus), mono, 48 kHz,
// from its first sample: what the timing benchmarks look for in a recording (bestMatch).
#include <QString>
#include <vector>

namespace testing {

// `program` < 0: the channel's default preset.
std::vector<float> attackTemplate(const QString& soundFont, int program, int note, int velocity, int frames);

}  // namespace testing
