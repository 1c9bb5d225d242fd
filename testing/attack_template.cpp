/*
 * Renders one note through an offline audio engine and returns its first frames in mono. The
 * controller and program messages are posted before the note so that they apply to it, then blocks
 * are rendered until sound appears. The result is cut at the first audible frame.
 */
#include "testing/attack_template.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>

#include "platform/audio/audio_engine.h"
#include "platform/synth/gm_synth.h"
#include "testing/signal_analysis.h"

namespace testing {

std::vector<float> attackTemplate(const QString& soundFont, int program, int note, int velocity, int frames) {
    using namespace platform;
    AudioEngine::Options offline;
    offline.driver = AudioEngine::Options::Driver::Offline;
    AudioEngine engine(offline);
    GmSynth::Options options;
    options.soundFont = soundFont;
    auto synth = std::make_shared<GmSynth>(options);
    engine.addSource(synth);
    const std::uint8_t dry[][3] = {{0xB0, 91, 0}, {0xB0, 93, 0}};
    for (const auto& m : dry) synth->post(m, 3);
    if (program >= 0) {
        const std::uint8_t change[2] = {0xC0, std::uint8_t(program)};
        synth->post(change, 2);
    }
    const std::uint8_t on[3] = {0x90, std::uint8_t(note), std::uint8_t(velocity)};
    synth->post(on, 3);
    constexpr int kBlock = 4096;
    std::vector<float> out(2 * kBlock), mono;
    const auto render = [&] {
        engine.renderOffline(out.data(), kBlock);
        // The output is interleaved left and right; a mono frame is their average.
        for (int f = 0; f < kBlock; ++f) mono.push_back(0.5f * (out[2 * f] + out[2 * f + 1]));
    };
    // A preset is read on the synthesizer's worker: render until the note sounds.
    for (int i = 0; i < 200; ++i) {
        // Silent blocks are dropped, so mono ends up starting with the block in which the note
        // begins. The pause gives the worker time, and 200 rounds bound the wait.
        mono.clear();
        render();
        if (analysis::firstAbove(mono, 1e-6) >= 0) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // If no sound came, the index is negative and the cut starts at 0.
    const long first = std::max(0L, analysis::firstAbove(mono, 1e-6));
    while (long(mono.size()) < first + frames) render();
    engine.removeSource(synth);
    return std::vector<float>(mono.begin() + first, mono.begin() + first + frames);
}

}  // namespace testing
