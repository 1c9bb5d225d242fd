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

// The least-squares line through points (x[i], y[i]); slope 0 with fewer than two distinct x.
struct FittedLine {
    double meanX = 0, meanY = 0, slope = 0;
    double at(double x) const { return meanY + slope * (x - meanX); }
};
FittedLine fitLine(const std::vector<double>& x, const std::vector<double>& y);

// Index of the first sample whose magnitude exceeds `threshold`, or -1.
long firstAbove(const float* samples, std::size_t count, double threshold);
inline long firstAbove(const std::vector<float>& s, double threshold) { return firstAbove(s.data(), s.size(), threshold); }

// Fundamental frequency of a periodic stretch (YIN: cumulative-mean-normalised difference with a
// parabolic refinement), searched between minHz and maxHz; 0 when nothing periodic is found.
double estimatePitch(const float* samples, std::size_t count, double sampleRate, double minHz = 50.0,
                     double maxHz = 2000.0);
// The pitch of a held note recorded from a live sound server, which now and then drops a cycle
// or plays one late: each is a jump in phase, and a stretch with one in it reads sharp. The
// period is found roughly (YIN over short stretches), then exactly at every place where two
// periods repeat almost unchanged in the next two; places with a jump between them do not, and
// the median of the rest is the pitch. 0 when nothing repeats.
double heardPitch(const float* samples, std::size_t count, double sampleRate);
// heardPitch over 2/3 s from 0.1 s after the recording first sounds; 0 for silence or a
// recording that ends sooner.
double pitchOfHeldNote(const std::vector<float>& recording, double sampleRate);

// Levels of the first `count` harmonics of f0 in dB relative to the strongest, from a
// Hann-windowed spectrum of `samples` (the largest power of two that fits is used).
std::vector<double> harmonicProfileDb(const float* samples, std::size_t count, double sampleRate, double f0,
                                      int harmonics);
// Root-mean-square difference of two profiles, in dB (floors each at −60 dB).
double profileDistanceDb(const std::vector<double>& a, const std::vector<double>& b);

// Where `tmpl` matches `signal` best (normalised cross-correlation) within [from, to); -1 when
// the range holds no place.
long bestMatch(const std::vector<float>& signal, const std::vector<float>& tmpl, long from, long to);

}  // namespace testing::analysis
