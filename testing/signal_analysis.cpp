#include "testing/signal_analysis.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace testing::analysis {

FittedLine fitLine(const std::vector<double>& x, const std::vector<double>& y) {
    FittedLine line;
    const std::size_t n = std::min(x.size(), y.size());
    if (n == 0) return line;
    for (std::size_t i = 0; i < n; ++i) {
        line.meanX += x[i];
        line.meanY += y[i];
    }
    line.meanX /= double(n);
    line.meanY /= double(n);
    double sxx = 0, sxy = 0;
    for (std::size_t i = 0; i < n; ++i) {
        sxx += (x[i] - line.meanX) * (x[i] - line.meanX);
        sxy += (x[i] - line.meanX) * (y[i] - line.meanY);
    }
    if (sxx > 0) line.slope = sxy / sxx;
    return line;
}

std::vector<float> channel(const float* interleaved, std::size_t frames, int channels, int which) {
    std::vector<float> out(frames);
    for (std::size_t i = 0; i < frames; ++i) out[i] = interleaved[i * channels + which];
    return out;
}

std::vector<float> channel(const std::vector<float>& interleaved, int channels, int which) {
    return channel(interleaved.data(), interleaved.size() / channels, channels, which);
}

double peak(const float* samples, std::size_t count) {
    double p = 0;
    for (std::size_t i = 0; i < count; ++i) p = std::max(p, double(std::fabs(samples[i])));
    return p;
}

double toDbfs(double amplitude) { return amplitude > 1e-10 ? 20.0 * std::log10(amplitude) : -200.0; }

double rms(const float* samples, std::size_t count) {
    if (count == 0) return 0;
    double sum = 0;
    for (std::size_t i = 0; i < count; ++i) sum += double(samples[i]) * samples[i];
    return std::sqrt(sum / count);
}

long firstAbove(const float* samples, std::size_t count, double threshold) {
    for (std::size_t i = 0; i < count; ++i) {
        if (std::fabs(samples[i]) > threshold) return static_cast<long>(i);
    }
    return -1;
}

double estimatePitch(const float* x, std::size_t count, double sampleRate, double minHz, double maxHz) {
    const std::size_t minLag = std::max<std::size_t>(2, static_cast<std::size_t>(sampleRate / maxHz));
    const std::size_t maxLag = static_cast<std::size_t>(sampleRate / minHz) + 1;
    if (count < 2 * maxLag + 2) return 0;
    const std::size_t window = count - maxLag - 1;
    std::vector<double> d(maxLag + 2, 0.0);
    for (std::size_t lag = 1; lag <= maxLag + 1; ++lag) {
        double sum = 0;
        for (std::size_t i = 0; i < window; ++i) {
            const double diff = double(x[i]) - x[i + lag];
            sum += diff * diff;
        }
        d[lag] = sum;
    }
    // Cumulative-mean normalisation makes the first dip below the threshold the period, not one
    // of its multiples.
    std::vector<double> nd(maxLag + 2, 1.0);
    double running = 0;
    for (std::size_t lag = 1; lag <= maxLag + 1; ++lag) {
        running += d[lag];
        nd[lag] = running > 0 ? d[lag] * lag / running : 1.0;
    }
    std::size_t best = 0;
    for (std::size_t lag = minLag; lag <= maxLag; ++lag) {
        if (nd[lag] < 0.2) {
            while (lag + 1 <= maxLag && nd[lag + 1] < nd[lag]) ++lag;
            best = lag;
            break;
        }
    }
    if (best == 0) {
        best = static_cast<std::size_t>(std::min_element(nd.begin() + minLag, nd.begin() + maxLag + 1) - nd.begin());
        if (nd[best] > 0.5) return 0;
    }
    const double a = nd[best - 1], b = nd[best], c = nd[best + 1];
    const double denom = a - 2 * b + c;
    const double shift = std::fabs(denom) > 1e-12 ? 0.5 * (a - c) / denom : 0.0;
    return sampleRate / (best + std::clamp(shift, -0.5, 0.5));
}

namespace {

// The period at every place where two periods repeat in the next two almost unchanged, searched
// within 10 % of a rough one. Where a dropped cycle falls between them they differ, and the
// place does not count; the places that count agree with each other however few they are.
std::vector<double> repeatedPeriods(const float* samples, std::size_t count, double rough) {
    const auto lo = static_cast<std::size_t>(rough * 0.9), hi = static_cast<std::size_t>(rough * 1.1) + 1;
    const auto span = static_cast<std::size_t>(2 * rough);
    std::vector<double> found;
    if (lo < 2) return found;
    std::vector<double> d(hi + 2);
    for (std::size_t at = 0; at + span + hi + 2 <= count; at += 16) {
        double energy = 0;
        for (std::size_t i = 0; i < span; ++i) energy += double(samples[at + i]) * samples[at + i];
        if (energy <= 0) continue;
        for (std::size_t lag = lo - 1; lag <= hi + 1; ++lag) {
            double sum = 0;
            for (std::size_t i = 0; i < span; ++i) {
                const double diff = double(samples[at + i]) - samples[at + i + lag];
                sum += diff * diff;
            }
            d[lag] = sum / energy;
        }
        std::size_t best = lo;
        for (std::size_t lag = lo; lag <= hi; ++lag) {
            if (d[lag] < d[best]) best = lag;
        }
        if (d[best] > 0.01) continue;
        const double a = d[best - 1], b = d[best], c = d[best + 1];
        const double denom = a - 2 * b + c;
        const double shift = std::fabs(denom) > 1e-12 ? 0.5 * (a - c) / denom : 0.0;
        found.push_back(double(best) + std::clamp(shift, -0.5, 0.5));
    }
    return found;
}

double median(std::vector<double> v) {
    const auto middle = v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2);
    std::nth_element(v.begin(), middle, v.end());
    return *middle;
}

}  // namespace

double heardPitch(const float* samples, std::size_t count, double sampleRate) {
    // Rough periods first, two ways: YIN over the whole, which jumps pull a few percent sharp,
    // and the median of YIN over stretches of 42 ms, which does better where the jumps are few
    // but fails where every stretch has some. The one more places confirm is kept.
    std::vector<double> rough;
    if (const double hz = estimatePitch(samples, count, sampleRate); hz > 0) rough.push_back(sampleRate / hz);
    std::vector<double> stretches;
    const auto window = static_cast<std::size_t>(sampleRate / 24);
    for (std::size_t at = 0; at + window <= count; at += window / 2) {
        const double hz = estimatePitch(samples + at, window, sampleRate);
        if (hz > 0) stretches.push_back(sampleRate / hz);
    }
    if (!stretches.empty()) rough.push_back(median(stretches));
    std::vector<double> best;
    for (double period : rough) {
        auto found = repeatedPeriods(samples, count, period);
        if (found.size() > best.size()) best = std::move(found);
    }
    return best.size() < 8 ? 0 : sampleRate / median(best);
}

double pitchOfHeldNote(const std::vector<float>& recording, double sampleRate) {
    const long start = firstAbove(recording, 0.001);
    const auto from = static_cast<std::size_t>(start) + static_cast<std::size_t>(sampleRate / 10);
    const auto count = static_cast<std::size_t>(sampleRate * 2 / 3);
    if (start < 0 || recording.size() < from + count) return 0;
    return heardPitch(recording.data() + from, count, sampleRate);
}

namespace {

void fft(std::vector<std::complex<double>>& a) {
    const std::size_t n = a.size();
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    for (std::size_t len = 2; len <= n; len <<= 1) {
        const double angle = -2 * M_PI / len;
        const std::complex<double> wlen(std::cos(angle), std::sin(angle));
        for (std::size_t i = 0; i < n; i += len) {
            std::complex<double> w(1);
            for (std::size_t k = 0; k < len / 2; ++k) {
                const auto u = a[i + k], v = a[i + k + len / 2] * w;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
                w *= wlen;
            }
        }
    }
}

}  // namespace

std::vector<double> harmonicProfileDb(const float* samples, std::size_t count, double sampleRate, double f0,
                                      int harmonics) {
    std::size_t n = 1;
    while (n * 2 <= count) n *= 2;
    std::vector<std::complex<double>> a(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double w = 0.5 - 0.5 * std::cos(2 * M_PI * i / (n - 1));
        a[i] = samples[i] * w;
    }
    fft(a);
    const double binHz = sampleRate / n;
    std::vector<double> levels;
    for (int h = 1; h <= harmonics; ++h) {
        const double f = f0 * h;
        // The strongest bin within a quarter of f0 of the harmonic (tolerates inharmonic strings).
        const long lo = std::max(1L, std::lround((f - f0 / 4) / binHz));
        const long hi = std::min(static_cast<long>(n / 2 - 1), std::lround((f + f0 / 4) / binHz));
        double m = 0;
        for (long k = lo; k <= hi; ++k) m = std::max(m, std::abs(a[k]));
        levels.push_back(m);
    }
    const double top = *std::max_element(levels.begin(), levels.end());
    for (double& l : levels) l = top > 0 ? std::max(-60.0, 20 * std::log10(std::max(l, 1e-12) / top)) : -60.0;
    return levels;
}

double profileDistanceDb(const std::vector<double>& a, const std::vector<double>& b) {
    const std::size_t n = std::min(a.size(), b.size());
    if (n == 0) return 0;
    double sum = 0;
    for (std::size_t i = 0; i < n; ++i) sum += (a[i] - b[i]) * (a[i] - b[i]);
    return std::sqrt(sum / n);
}

long bestMatch(const std::vector<float>& signal, const std::vector<float>& tmpl, long from, long to) {
    from = std::max(0L, from);
    to = std::min(long(signal.size()) - long(tmpl.size()), to);
    long best = -1;
    double bestScore = -1;
    for (long at = from; at < to; ++at) {
        double dot = 0, energy = 1e-12;
        for (std::size_t i = 0; i < tmpl.size(); ++i) {
            const double x = signal[std::size_t(at) + i];
            dot += x * tmpl[i];
            energy += x * x;
        }
        const double score = dot / std::sqrt(energy);
        if (score > bestScore) {
            bestScore = score;
            best = at;
        }
    }
    return best;
}

}  // namespace testing::analysis
