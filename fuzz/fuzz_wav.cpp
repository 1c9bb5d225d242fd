// The recorder's WAV files on any content under a .wav name: the check a file passes in the
// list, then, when it passes, the play-back's reading of the whole file at the engine's rate.
#include <vector>

#include "controls/wav_file.h"
#include "fuzz_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString path = fuzz::writeInput(data, size, QStringLiteral("音频1.wav"));
    const controls::WavInfo checked = controls::checkWav(path);
    FUZZ_CHECK(checked.check == controls::WavCheck::Ok || checked.check == controls::WavCheck::NotWav);
    if (checked.check != controls::WavCheck::Ok) return 0;
    FUZZ_CHECK(checked.sampleRate > 0 && checked.channels > 0 && checked.frames >= 0);

    // As the recorder plays: the engine's rate is 48 kHz, or 44.1 kHz on some devices.
    for (int engineRate : {48000, 44100}) {
        SF_INFO info{};
        controls::SndFilePtr file = controls::openForReading(path, &info);
        FUZZ_CHECK(file && info.samplerate == checked.sampleRate && info.channels == checked.channels);
        controls::WavFeeder feeder(std::move(file), info, engineRate);
        std::vector<float> block(2 * 1024);
        // No encoding holds more than eight frames a byte: more than that, at the rate ratio,
        // would be a feeder that never ends. A 1 Hz file stretches far: a million frames of
        // it are enough.
        const double ratio = double(engineRate) / info.samplerate;
        const double most = (8 * double(size) + 1) * ratio + 4 * controls::WavFeeder::kChunkFrames;
        double made = 0;
        while (!feeder.finished()) {
            const std::size_t n = feeder.produce(block.data(), 1024);
            FUZZ_CHECK(n <= 1024);
            made += double(n);
            FUZZ_CHECK(made <= most);
            if (n == 0 || made >= (1 << 20)) break;
        }
    }
    return 0;
}
