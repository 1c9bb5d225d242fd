#pragma once
// Measurements on rendered audio, for the tests and the benchmarks: level, onset, pitch and the
// shape of a spectrum.
#include <cstddef>
#include <vector>

namespace testing::analysis {

// Left channel of interleaved stereo (or of any channel count).
std::vector<float> channel(const float* interleaved, std::size_t frames, int channels, int which = 0);
std::vector<float> channel(const std::vector<float>& interleaved, int channels, int which = 0);

double peak(const float* samples, std::size_t count);
inline double peak(const std::vector<float>& s) { return peak(s.data(), s.size()); }
double toDbfs(double amplitude);  // −inf guarded: −200 for 0
double rms(const float* samples, std::size_t count);

// Index of the first sample whose magnitude exceeds `threshold`, or -1.
long firstAbove(const float* samples, std::size_t count, double threshold);
inline long firstAbove(const std::vector<float>& s, double threshold) { return firstAbove(s.data(), s.size(), threshold); }

// Fundamental frequency of a periodic stretch (YIN: cumulative-mean-normalised difference with a
// parabolic refinement), searched between minHz and maxHz; 0 when nothing periodic is found.
double estimatePitch(const float* samples, std::size_t count, double sampleRate, double minHz = 50.0,
                     double maxHz = 2000.0);
// The pitch of a held note recorded from a live sound server: the median of estimatePitch over
// short overlapping stretches. A cycle the busy server dropped is a jump in phase, and a run of
// them pulls one long stretch's estimate sharp by a percent or more; here it moves only the
// stretches it falls in. 0 when fewer than half the stretches find a pitch.
double heardPitch(const float* samples, std::size_t count, double sampleRate);

// Levels of the first `count` harmonics of f0 in dB relative to the strongest, from a
// Hann-windowed spectrum of `samples` (the largest power of two that fits is used).
std::vector<double> harmonicProfileDb(const float* samples, std::size_t count, double sampleRate, double f0,
                                      int harmonics);
// Root-mean-square difference of two profiles, in dB (floors each at −60 dB).
double profileDistanceDb(const std::vector<double>& a, const std::vector<double>& b);

}  // namespace testing::analysis
