#pragma once
// The recorder's files: libsndfile handles that close themselves, the check a file passes before
// it is played, the working take written while recording, and the save that copies a take to
// its new name without ever replacing a file.
#include <QIODevice>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <sndfile.h>
#include <vector>

namespace controls {

struct SndFileCloser {
    void operator()(SNDFILE* file) const noexcept {
        if (file) sf_close(file);
    }
};
using SndFilePtr = std::unique_ptr<SNDFILE, SndFileCloser>;

// What a file in the list turned out to be.
enum class WavCheck {
    Ok,
    Missing,   // no such file
    NotAFile,  // a folder, a pipe, a device: never opened (a pipe would block)
    NotWav,    // not a WAV (another format under a .wav name, text) or a damaged one
};

struct WavInfo {
    WavCheck check = WavCheck::Missing;
    int sampleRate = 0;
    int channels = 0;
    std::int64_t frames = 0;
    QString error;  // libsndfile's own words, for the log
};

// Reads only the header: quick for any size, never decodes the sound.
WavInfo checkWav(const QString& path);

// Opens a WAV for reading (after checkWav said Ok); null on failure.
SndFilePtr openForReading(const QString& path, SF_INFO* info);

// Creates a 16-bit stereo WAV at `sampleRate` whose header is rewritten after every write, so a
// crash mid-recording leaves a file that plays up to the last write. Null on failure.
SndFilePtr createTake(const QString& path, int sampleRate);

// Reads a WAV and delivers it as interleaved stereo at the engine's rate: mono is doubled,
// more channels give their first two, another rate is interpolated linearly. The file comes from
// openForReading() with a positive rate and channel count.
class WavFeeder {
public:
    static constexpr std::size_t kChunkFrames = 4096;  // frames read from the file at a time

    WavFeeder(SndFilePtr file, const SF_INFO& info, int outRate);

    bool finished() const { return finished_; }

    // Up to `frames` frames into `out`; fewer only at the end of the file.
    std::size_t produce(float* out, std::size_t frames);

private:
    bool refill();

    SndFilePtr file_;
    int channels_;
    double step_;
    std::vector<float> raw_;
    std::vector<float> buf_;  // stereo
    std::size_t bufFrames_ = 0;
    std::size_t bufPos_ = 0;  // same-rate copy position
    double pos_ = 0;          // interpolation position in buf_ frames
    bool eof_ = false;
    bool finished_ = false;
};

enum class SaveOutcome { Saved, Exists, CannotWrite };

// Copies `source` to `target` through a hidden temporary file in the target's folder (created
// when missing) and a rename that refuses to replace anything: the target appears complete or
// not at all, and an existing file is never touched.
SaveOutcome saveCopy(const QString& source, const QString& target);

// The same from a file already open for reading (from its current position to its end), telling
// `progress` the percentage copied whenever it grows.
SaveOutcome saveCopy(QIODevice& source, const QString& target, const std::function<void(int)>& progress = {});

}  // namespace controls
