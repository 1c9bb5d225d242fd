// Sound-path figures for docs/PERFORMANCE.md: SoundFont start-up, memory, key to first sample
// inside the engine, key to ear on a real PulseAudio server (beside FluidSynth's own PulseAudio
// driver), CPU load, and the audio thread during program changes.
//
//   build/bench/bench_audio                    everything (about six minutes)
//   build/bench/bench_audio --quick            fewer trials
//   build/bench/bench_audio [--quick] ear cpu  only the sections named (memory, first-sample,
//                                              program-change, cpu, ear, pipewire)
#include <QCoreApplication>
#include <QFileInfo>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <sys/resource.h>
#include <thread>

#include "midi/midiout.h"
#include "platform/audio/audio_engine.h"
#include "testing/pipewire_test_server.h"
#include "testing/pulse_test_server.h"
#include "testing/fluid_driver.h"
#include "testing/signal_analysis.h"
#include "platform/midi/output_service.h"
#include "platform/synth/builtin_synth.h"
#include "platform/synth/fluid_handles.h"
#include "platform/synth/soundfont_locator.h"
#include "testing/sound_fonts.h"

using namespace platform;
using namespace testing;
using Clock = std::chrono::steady_clock;

namespace {

using testing::kFluidR3;
// The rate by which frame counts are turned into times: 480 frames are 10 ms.
constexpr int kRate = 48000;
// -60 dBFS as a linear amplitude, 10^(-60/20) = 0.001 of full scale. A sample above it counts as
// the start of a note, and a stretch that stays below it counts as silence.
constexpr double kMinus60Dbfs = 0.001;
// Set from the command line before the sections run; it lowers the number of trials and the length
// of the CPU measurements.
bool quick = false;

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Gathers the figures of one measurement. An empty set gives NAN instead of failing, so a section
// in which no trial succeeded still prints its line, with n = 0.
struct Stats {
    std::vector<double> v;
    void add(double x) { v.push_back(x); }
    // Picks the nearest measured value, without interpolation: the rank p * (n - 1) is rounded to
    // an index. With n = 8 the median is at 3.5 + 0.5 = 4, the upper of the two middle values, and
    // p10 at 0.7 + 0.5, cut to 1. Sorting a copy leaves v in the order of measuring.
    double pct(double p) const {
        if (v.empty()) return NAN;
        auto s = v;
        std::sort(s.begin(), s.end());
        return s[std::min(s.size() - 1, static_cast<std::size_t>(p * (s.size() - 1) + 0.5))];
    }
    double median() const { return pct(0.5); }
    std::string line(const char* unit = "ms") const {
        char buf[160];
        std::snprintf(buf, sizeof buf, "median %.2f %s, p10 %.2f, p90 %.2f, min %.2f, max %.2f (n = %zu)", median(), unit,
                      pct(0.1), pct(0.9), pct(0.0), pct(1.0), v.size());
        return buf;
    }
};

// Reads the kernel's status text word by word. When the first word of a line is not the key
// sought, the rest of that line is dropped, so a value is not mistaken for a key. The figure is in
// kB: 51200 gives 50.0. Without a readable entry the result is 0.
double residentMb() {
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "VmRSS:") {
            double kb;
            status >> kb;
            return kb / 1024.0;
        }
        std::getline(status, key);
    }
    return 0;
}

// User and system time of the whole process, added over its threads, so the audio thread and the
// synthesizer's worker count as well as the caller.
double cpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_utime.tv_usec / 1e6 + u.ru_stime.tv_sec + u.ru_stime.tv_usec / 1e6;
}

// The whole process's CPU use over the next `seconds`, in percent of one core.
double cpuPercentOver(double seconds) {
    // The caller sleeps through the measurement and adds next to nothing itself. The divisor is
    // the time that really passed, since a sleep may run long: 0.3 s of CPU time over 6.0 s is 5
    // %. Several busy threads together can exceed 100 %.
    const double c0 = cpuSeconds();
    const auto t0 = Clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    return 100.0 * (cpuSeconds() - c0) / std::chrono::duration<double>(Clock::now() - t0).count();
}

void section(const char* title) { std::printf("\n## %s\n", title); }

// Wraps the synthesizer in the mix to see, from the audio thread, which slice applied a message
// and where its sound began, and how long the synthesizer's render took.
class Probe final : public AudioSource {
public:
    // The probe renders the synthesizer itself, so the engine is given the probe in the
    // synthesizer's place; with both added, the synthesizer would be rendered twice.
    explicit Probe(std::shared_ptr<GmSynth> synth) : synth_(std::move(synth)) {}
    // Call it before posting the note: a count of applied messages taken afterwards might already
    // include the note, and render() would not see it rise. The release store comes last so that
    // render(), which loads armed_ with acquire, sees the fields set above it.
    void arm() {
        sliceTime_ = {};
        onsetFrames_ = -1;
        appliedBefore_ = synth_->appliedMessages();
        armed_.store(true, std::memory_order_release);
    }
    // True once render() has found the onset, and also before the first arm(). The acquire pairs
    // with the release in render(), so after a true result the slice time and the onset, which are
    // plain fields, can be read from the measuring thread.
    bool done() const { return !armed_.load(std::memory_order_acquire); }
    Clock::time_point sliceTime() const { return sliceTime_; }
    // Counted from the start of the slice that applied the message, not from the key; -1 while no
    // onset has been found.
    long onsetFrames() const { return onsetFrames_; }
    double worstRenderMs() const { return worstRenderUs_.load() / 1000.0; }
    void resetWorst() { worstRenderUs_ = 0; }

    // Runs on the audio thread, so it neither locks nor allocates here. The synthesizer goes into
    // buffers of its own, which lets the scan hear it apart from other sources already in the mix;
    // the result is added to left and right at the end.
    void render(float* left, float* right, int frames) noexcept override {
        const auto start = Clock::now();
        // Room for 64 frames: `frames` must not exceed that, and a larger slice in the engine
        // needs larger buffers here. They start at zero because a source adds to what it is
        // handed, as this one does below.
        float l[64] = {}, r[64] = {};
        synth_->render(l, r, frames);
        const auto took = static_cast<long>(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        // Since render() alone raises the maximum, load, compare and store are enough, without an
        // exchange loop.
        if (took > worstRenderUs_.load(std::memory_order_relaxed)) worstRenderUs_.store(took);
        if (armed_.load(std::memory_order_acquire)) {
            // A count above the one taken in arm() means that the render just done applied the
            // note. The time kept is the start of this slice, taken before the synthesizer was
            // called.
            if (!scanning_ && synth_->appliedMessages() > appliedBefore_) {
                scanning_ = true;
                sliceTime_ = start;
                framesSince_ = 0;
            }
            if (scanning_) {
                // The scan goes on over as many slices as the attack needs. A first loud sample at
                // index 10 of the third 64-frame slice gives 2 * 64 + 10 = 138 frames, or 2.875
                // ms.
                for (int i = 0; i < frames; ++i) {
                    if (std::fabs(l[i]) > kMinus60Dbfs || std::fabs(r[i]) > kMinus60Dbfs) {
                        onsetFrames_ = framesSince_ + i;
                        scanning_ = false;
                        // Stored after the onset, because this is what allows the other thread to
                        // read it.
                        armed_.store(false, std::memory_order_release);
                        break;
                    }
                }
                framesSince_ += frames;
            }
        }
        for (int i = 0; i < frames; ++i) {
            left[i] += l[i];
            right[i] += r[i];
        }
    }

private:
    std::shared_ptr<GmSynth> synth_;
    std::atomic<bool> armed_{false};
    // scanning_ and framesSince_ are used by render() alone and need no synchronization. scanning_
    // is set in the slice that applies the message and falls back when the onset is found.
    bool scanning_ = false;
    std::uint64_t appliedBefore_ = 0;
    Clock::time_point sliceTime_;
    long framesSince_ = 0;
    long onsetFrames_ = -1;
    std::atomic<long> worstRenderUs_{0};
};

// Sends one MIDI message as raw bytes. The low four bits of the first byte are the channel: 0x90
// starts a note on channel 0, 0x99 on channel 9, the drums.
void post(GmSynth& synth, std::initializer_list<std::uint8_t> bytes) { synth.post(bytes.begin(), bytes.size()); }

// Polls every 200 microseconds and does not tell whether the condition was met or the time ran
// out, so a caller that needs to know must test again. The condition is called at least once, in
// the calling thread, and may do work of its own, as the offline rendering below does.
void waitUntil(const std::function<bool()>& condition, int timeoutMs) {
    const auto limit = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition() && Clock::now() < limit) std::this_thread::sleep_for(std::chrono::microseconds(200));
}

// ---------------------------------------------------------------------------------------------

void benchStartupAndMemory() {
    section("SoundFont ready and resident memory");
    // Memory first, with one synthesizer in the process: as the program runs it.
    const double before = residentMb();
    AudioEngine::Options offline;
    // With this driver the bench asks for the sound itself through renderOffline(), so posted
    // messages are taken up as it renders.
    offline.driver = AudioEngine::Options::Driver::Offline;
    AudioEngine engine(offline);
    {
        // The SoundFont found by search, as in the program. Presets are let go as soon as the
        // cap is reached (the program waits until they have been unused for ten seconds), to
        // show where browsing through every instrument ends up.
        GmSynth::Options options;
        options.idleBeforeUnload = std::chrono::milliseconds(0);
        auto synth = std::make_shared<GmSynth>(options);
        engine.addSource(synth);
        const double afterLoad = residentMb();
        std::printf("SoundFont found: %s (load %.1f ms, gain %.2f)\n", qPrintable(synth->soundFontPath()),
                    synth->loadMilliseconds(), synth->gain());
        // A session's worth of instruments: eight programs and the drums, a note each.
        std::vector<float> buffer(kRate * 2);
        // Must grow by one for each message posted below. Too low, settle() returns before the
        // last messages are applied; too high, it waits out its 20 seconds.
        std::uint64_t posted = 0;
        // One slice may not be enough for everything posted, so it keeps rendering 64 frames at a
        // time until the synthesizer's count has caught up.
        auto settle = [&] {
            waitUntil([&] { engine.renderOffline(buffer.data(), 64); return synth->appliedMessages() >= posted; }, 20000);
        };
        // Four messages a round: program change, middle C, a drum note, and controller 123, which
        // releases the notes of channel 0. Eight rounds make 32.
        for (std::uint8_t program : {0, 4, 19, 24, 40, 48, 56, 73}) {
            post(*synth, {0xC0, program});
            post(*synth, {0x90, 60, 100});
            post(*synth, {0x99, 38, 100});
            post(*synth, {0xB0, 123, 0});
            posted += 4;
        }
        settle();
        const double afterPrograms = residentMb();
        // Controller 120 cuts the sound at once instead of letting it die away, so that there are
        // moments with nothing sounding. Settling after each program takes the presets one by one;
        // posted in one go, 384 messages would queue up.
        for (int program = 0; program < 128; ++program) {
            post(*synth, {0xC0, std::uint8_t(program)});
            post(*synth, {0x90, 60, 100});
            post(*synth, {0xB0, 120, 0});
            posted += 3;
            settle();
        }
        // Presets are let go at the next moment nothing sounds, seen by the worker within 250 ms.
        for (int slice = 0; slice < 200; ++slice) {
            engine.renderOffline(buffer.data(), 64);
            // 200 rounds of 10 ms last about two seconds, time for several of the worker's looks.
            // Rendering goes on meanwhile so that the synthesizer can notice that it has fallen
            // silent.
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        const double allPrograms = residentMb();
        std::printf("resident memory of the process: %.1f MB before; %.1f MB with the SoundFont loaded; %.1f MB after "
                    "eight programs and the drums; %.1f MB after every one of the 128 programs, at most %d kept "
                    "(%d presets in memory)\n",
                    before, afterLoad, afterPrograms, allPrograms, GmSynth::Options{}.keptPresets,
                    synth->presetsInMemory());
        // The engine lives to the end of the function; taken out here, the synthesizer does not
        // stay in it through the timed runs below.
        engine.removeSource(synth);
    }

    // Every run makes a new device and lets it go again. The SoundFont file may by then be in the
    // system's file cache, so these are times of a warm start.
    Stats ready, readyTim;
    for (int run = 0; run < (quick ? 3 : 7); ++run) {
        const auto t0 = Clock::now();
        BuiltinSynthDevice device(BuiltinSynthDevice::Options{});
        // Inside the timed stretch, so that loading counts whether the constructor does it or
        // leaves it to the first use.
        device.synth();
        ready.add(ms(Clock::now() - t0));
    }
    for (int run = 0; run < (quick ? 3 : 7); ++run) {
        BuiltinSynthDevice::Options tim;
        tim.soundFont = testing::kTimGM;
        const auto t0 = Clock::now();
        BuiltinSynthDevice device(tim);
        device.synth();
        readyTim.add(ms(Clock::now() - t0));
    }
    std::printf("construction to SoundFont ready (search, load, gain calibration), FluidR3_GM: %s\n", ready.line().c_str());
    std::printf("the same, TimGM6mb: %s\n", readyTim.line().c_str());
}

void benchKeyToFirstSample() {
    section("Key to first sample inside the engine (null device, real-time pacing, FluidR3)");
    AudioEngine::Options options;
    options.driver = AudioEngine::Options::Driver::Null;
    AudioEngine engine(options);
    GmSynth::Options so;
    auto synth = std::make_shared<GmSynth>(so);
    auto probe = std::make_shared<Probe>(synth);
    engine.addSource(probe);
    Stats toSlice, toSound, total;
    // A fixed seed repeats the same waits on every run, which keeps two runs comparable.
    std::mt19937 random(7);
    // Controller 91 is the reverb send; at 0 no reverb tail runs on into the next trial.
    post(*synth, {0xB0, 91, 0});
    const int trials = quick ? 60 : 300;
    for (int t = 0; t < trials; ++t) {
        // Waits up to 6 ms, a little more than a period of 256 frames (5.33 ms), so that the notes
        // fall at different points of the period and not in step with it.
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 6000));
        probe->arm();
        const auto t0 = Clock::now();
        post(*synth, {0x90, std::uint8_t(48 + t % 24), 100});
        waitUntil([&] { return probe->done(); }, 1000);
        // A note with no onset within a second enters none of the three statistics; the n printed
        // with them shows how many did.
        if (!probe->done() || probe->onsetFrames() < 0) continue;
        // The first part is clock time, the second is counted in frames, because a slice is
        // computed faster than it sounds. A slice starting 3.1 ms after the key with its onset at
        // frame 96 gives 3.1 + 2.0 = 5.1 ms.
        const double a = ms(probe->sliceTime() - t0);
        const double b = probe->onsetFrames() * 1000.0 / kRate;
        toSlice.add(a);
        toSound.add(b);
        total.add(a + b);
        post(*synth, {0xB0, 120, 0});  // all sound off
        // More than two periods of 256 frames, so that the sound-off is applied before the next
        // arm(). Applied later, it would raise the message count and be taken for the next note.
        std::this_thread::sleep_for(std::chrono::milliseconds(12));
    }
    std::printf("NoteOn to the slice that applies it: %s\n", toSlice.line().c_str());
    std::printf("slice boundary to first sample above -60 dBFS: %s\n", toSound.line().c_str());
    std::printf("NoteOn to first sample above -60 dBFS: %s\n", total.line().c_str());
    engine.removeSource(probe);
}

void benchProgramChanges() {
    section("Audio thread during program changes that read samples (null device, FluidR3)");
    // What a program change costs when FluidSynth reads the preset on the spot, for comparison.
    {
        routeFluidLogToQt();
        FluidSettingsPtr settings(new_fluid_settings());
        // With this setting sfload() leaves the samples on disk and the program change reads them,
        // which is the cost measured here. Without it sfload() would read them all and the loop
        // would time next to nothing.
        fluid_settings_setint(settings.get(), "synth.dynamic-sample-loading", 1);
        fluid_settings_setint(settings.get(), "synth.lock-memory", 0);
        FluidSynthPtr raw(new_fluid_synth(settings.get()));
        // The last argument makes the channels take their presets from this font at once. Program
        // 0 is therefore in memory already, and the loop below begins with program 1.
        fluid_synth_sfload(raw.get(), kFluidR3.toUtf8().constData(), 1);
        Stats direct;
        // Programs 1, 7, 13 and so on to 127, 22 in all, the same ones the engine gets further
        // down.
        for (int program = 1; program < 128; program += 6) {
            const auto t0 = Clock::now();
            fluid_synth_program_change(raw.get(), 0, program);
            direct.add(ms(Clock::now() - t0));
        }
        std::printf("fluid_synth_program_change reading a preset in the calling thread: %s\n", direct.line().c_str());
    }
    AudioEngine::Options options;
    options.driver = AudioEngine::Options::Driver::Null;
    AudioEngine engine(options);
    auto synth = std::make_shared<GmSynth>(GmSynth::Options{});
    auto probe = std::make_shared<Probe>(synth);
    engine.addSource(probe);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // Forgets the renders of the start-up, which may have been slow for other reasons than a
    // program change.
    probe->resetWorst();
    const auto t0 = Clock::now();
    int posted = 0;
    // The synthesizer's count is compared with this start value: 22 programs with three messages
    // each must raise it by 66.
    const auto appliedBefore = synth->appliedMessages();
    // Nothing waits between the messages, so presets are still being loaded while the audio thread
    // has to go on rendering, and the longest slice shows whether loading holds it up.
    for (int program = 1; program < 128; program += 6) {
        post(*synth, {0xC0, std::uint8_t(program)});
        post(*synth, {0x90, 60, 90});
        post(*synth, {0x80, 60, 0});
        posted += 3;
    }
    waitUntil([&] { return synth->appliedMessages() >= appliedBefore + posted; }, 20000);
    std::printf("22 program changes to presets not yet in memory, each with a note: all applied after %.1f ms; "
                "longest render of a 64-frame slice meanwhile %.3f ms (a period is %.2f ms)\n",
                ms(Clock::now() - t0), probe->worstRenderMs(), 256 * 1000.0 / kRate);
    engine.removeSource(probe);
}

// Prints three loads for one engine setting: the process before the engine exists, the engine with
// nothing played, and eight held notes. They are whole-process figures, so the cost of the engine
// is the difference from the first. The first must be taken before the engine is constructed.
void measureCpu(const AudioEngine::Options& options, const char* label) {
    const double seconds = quick ? 3.0 : 6.0;
    auto load = [&] { return cpuPercentOver(seconds); };
    const double baseline = load();  // whatever else the process runs (the silent stream)
    AudioEngine engine(options);
    auto synth = std::make_shared<GmSynth>(GmSynth::Options{});
    engine.addSource(synth);
    // Start-up settles, and with nothing played the stream pauses (about 3 s after start through
    // our PulseAudio stream, 10 s elsewhere with the defaults).
    const auto started = Clock::now();
    double pausedAfter = -1;
    // Runs its full length even when the pause comes early, so the idle load is measured well
    // after start-up. With pausing on, 11 s outlast the longest wait of 10 s. pausedAfter keeps
    // the first moment the engine reported a pause; left at -1, the printed line has no pause
    // time.
    while (Clock::now() - started < std::chrono::milliseconds(options.pauseWhenIdle ? 11000 : 3000)) {
        if (pausedAfter < 0 && engine.paused()) pausedAfter = ms(Clock::now() - started) / 1000.0;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const double idle = load();
    post(*synth, {0xC0, 19});  // church organ: sustains for as long as keys are held
    for (std::uint8_t note : {48, 52, 55, 60, 64, 67, 72, 76}) post(*synth, {0x90, note, 90});
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // One note can take several voices, so this may be more than eight; it is printed beside the
    // load because the load depends on it.
    const int voices = synth->activeVoices();
    const double eight = load();
    for (std::uint8_t note : {48, 52, 55, 60, 64, 67, 72, 76}) post(*synth, {0x80, note, 0});
    std::printf("%s (%s, %d frames x %d buffers, %s): process without the engine %.2f %%; nothing sounding %.2f %%%s; "
                "eight held notes (%d voices) %.2f %%\n",
                label, qPrintable(audioBackendName(engine.backend())), engine.periodFrames(), engine.buffers(),
                options.pauseWhenIdle ? "paused when idle" : "never paused", baseline, idle,
                pausedAfter >= 0 ? qPrintable(QStringLiteral(" (paused %1 s after start)").arg(pausedAfter, 0, 'f', 1)) : "",
                voices, eight);
    engine.removeSource(synth);
}

void benchCpu() {
    section("CPU load (FluidR3, percent of one core, whole process)");
    AudioEngine::Options null;
    null.driver = AudioEngine::Options::Driver::Null;
    // The same device is measured twice, first without and then with pausing, so the two printed
    // lines differ by what the pause saves.
    null.pauseWhenIdle = false;
    measureCpu(null, "null device");
    null.pauseWhenIdle = true;
    measureCpu(null, "null device");
}

// Plays notes and finds each one's start in the monitor recording.
void keyToEar(testing::CapturedFrames& recorder, const std::function<void(int)>& noteOn, const std::function<void(int)>& noteOff,
              int trials, Stats& s, std::mt19937& random, const std::function<void()>& beforeNote = {}) {
    // A trial runs from silence through a random wait to the note, then searches the recording for
    // the first loud frame. Without an onset within 3 s it adds nothing to s, so n can be lower
    // than the number of trials.
    for (int t = 0; t < trials; ++t) {
        // Start from silence: the last 200 ms of the recording below −60 dBFS.
        const std::size_t window = kRate / 5;
        // The window is 48000 / 5 = 9600 frames. Testing n > window first keeps the unsigned n -
        // window from wrapping round to a huge number while the recording is still short. After 5
        // s the trial goes on even without silence.
        waitUntil([&] {
            const std::size_t n = recorder.frames();
            return n > window && analysis::peak(recorder.samples(n - window, window)) < kMinus60Dbfs;
        }, 5000);
        // Called before the recording is cleared, so that a long wait in it, such as the one for
        // the stream to pause, does not stay in the recorder.
        if (beforeNote) beforeNote();
        recorder.clear();
        // 2 to 8 ms of random delay, against notes that keep step with the period of the stream.
        std::this_thread::sleep_for(std::chrono::microseconds(2000 + random() % 6000));
        const std::size_t from = recorder.frames();
        const int note = 60 + t % 12;
        const auto t0 = Clock::now();
        noteOn(note);
        long onset = -1;
        std::size_t scanned = from;
        // Each poll looks just at the frames that came since the last one, and the index found
        // counts from there. With from = 300, scanned = 812 and a hit at 40, the onset is 512 + 40
        // = 552, which is frame 852 of the recording.
        waitUntil([&] {
            const std::size_t n = recorder.frames();
            const auto fresh = recorder.samples(scanned, n - scanned);
            const long i = analysis::firstAbove(fresh, kMinus60Dbfs);
            if (i >= 0) onset = static_cast<long>(scanned - from) + i;
            // Set to the n read above and not to a new frames() call, since frames recorded in
            // between have not been searched yet.
            scanned = n;
            return onset >= 0;
        }, 3000);
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        noteOff(note);
        // The recorder gives the clock time of the frame itself, so the 200 microsecond polling
        // and the delay of this thread do not enter the figure.
        if (onset >= 0) s.add(ms(recorder.timeOfFrame(from + onset) - t0));
    }
}

// A key through the MIDI output service (the program's own path), and through FluidSynth's own
// audio driver, the two sides every comparison below puts next to each other.
void keyToEarThroughMidiOut(testing::CapturedFrames& recorder, int trials, Stats& s, std::mt19937& random,
                            const std::function<void()>& beforeNote = {}) {
    // After the note-off, controller 120 cuts the release tail; otherwise the next trial would
    // wait longer for its 200 ms of silence.
    keyToEar(recorder, [](int n) { NoteOn(0, std::int16_t(n), 100); },
             [](int n) { NoteOff(0, std::int16_t(n)); ControlChange(0, 120, 0); }, trials, s, random, beforeNote);
}

void keyToEarThroughFluid(testing::CapturedFrames& recorder, fluid_synth_t* f, int trials, Stats& s,
                          std::mt19937& random) {
    // The same pair of steps as on the engine's side, release and then sound off, so both sides
    // start each trial from silence in the same way.
    keyToEar(recorder, [f](int n) { fluid_synth_noteon(f, 0, n, 100); },
             [f](int n) { fluid_synth_noteoff(f, 0, n); fluid_synth_all_sounds_off(f, 0); }, trials, s, random);
}

// The first note after a silence long enough for the stream to pause (about ten seconds).
Stats keyToEarAfterPause(testing::CapturedFrames& recorder, const std::shared_ptr<BuiltinSynthDevice>& device,
                         bool quick, std::mt19937& random) {
    // Stays empty when the device does not open, and is then printed as nan with n = 0.
    Stats afterPause;
    MidiOutputService::instance().configure(device, {});
    if (OpenMidiDevice(-1)) {
        ControlChange(0, 91, 0);
        const auto engine = device->engine();
        // Before each note it waits for the engine to report its pause, 15 s at most, so the
        // figure includes waking the stream. At about ten seconds a note, 16 trials take nearly
        // three minutes.
        keyToEarThroughMidiOut(recorder, quick ? 6 : 16, afterPause, random,
                               [&] { waitUntil([&] { return engine->paused(); }, 15000); });
        CloseMidiDevice();
        // The service is shared by the whole process, so the device is closed and the setting
        // undone before another section configures its own.
        MidiOutputService::instance().reset();
    }
    return afterPause;
}

void benchKeyToEar(bool cpuWanted) {
    section("Key to ear through PulseAudio (private server, null sink, monitor recorded)");
    if (!PrivatePulseServer::installed()) {
        std::printf("skipped: pulseaudio is not installed\n");
        return;
    }
    // Declared before the recorder and the devices. Locals are destroyed in reverse order, so the
    // streams of those close while the server still runs.
    PrivatePulseServer server(QStringLiteral("bench"));
    QString why;
    // PulseAudio can suspend a sink that stands idle, and the time to wake it would fall into the
    // figures.
    if (!server.start(&why) || !server.keepSinkAwake(&why)) {
        std::printf("skipped: %s\n", qPrintable(why));
        return;
    }
    // The program's setting first, then other buffer sizes on the same stream, then the stream
    // through RtAudio's PulseAudio backend that the program used before, for comparison.
    struct Config {
        int period, buffers;
        bool pause;
        bool rtaudio;
        QString label() const {
            return QStringLiteral("%1 %2 frames x %3 buffer%4%5")
                .arg(rtaudio ? "RtAudio's PulseAudio stream," : "own PulseAudio stream,")
                .arg(period)
                .arg(buffers)
                .arg(buffers == 1 ? "" : "s")
                .arg(pause ? "" : ", never paused");
        }
    };
    const AudioEngine::Options defaults;
    // The order matters further down: entry 0 is the base of the ratios and is used for the notes
    // after a pause, entries 1 and 3 are named in the last ratio line, and entries 0 and 3 get a
    // second CPU run without pausing.
    const std::vector<Config> configs = {{defaults.pulsePeriodFrames, defaults.buffers, true, false},
                                         {128, 2, true, false},
                                         {256, 2, true, false},
                                         {256, 2, true, true},
                                         {128, 2, true, true}};
    auto engineOptions = [](const Config& c) {
        AudioEngine::Options o;
        o.order = {AudioBackend::PulseAudio};
        // Both period settings get the same value, so the size holds whichever of the two the
        // chosen stream reads.
        o.periodFrames = o.pulsePeriodFrames = c.period;
        o.buffers = c.buffers;
        o.pauseWhenIdle = c.pause;
        o.pulseThroughRtAudio = c.rtaudio;
        return o;
    };
    // These runs come before the recorder and the devices are made, because the CPU figures cover
    // the whole process and would include their threads.
    for (const Config& c : configs) {
        if (!cpuWanted) break;
        Config never = c;
        measureCpu(engineOptions(c), qPrintable(c.label()));
        // Compares addresses, so c has to stay a reference into configs; a copy would match
        // neither entry.
        if (&c == &configs[0] || &c == &configs[3]) {
            never.pause = false;
            measureCpu(engineOptions(never), qPrintable(never.label()));
        }
    }
    MonitorRecorder recorder;
    if (!recorder.start(&why, 64)) {
        std::printf("skipped: %s\n", qPrintable(why));
        return;
    }

    // The configurations take turns, a few notes each per round, so that a change in the
    // machine's load falls on all of them alike.
    std::vector<std::shared_ptr<BuiltinSynthDevice>> devices;
    for (const Config& c : configs) {
        BuiltinSynthDevice::Options options;
        options.audio = engineOptions(c);
        devices.push_back(std::make_shared<BuiltinSynthDevice>(options));
        // Loads the SoundFont now, before the rounds begin, so that no loading falls into a
        // configuration's turn.
        devices.back()->synth();
    }
    std::vector<Stats> ours(configs.size());
    Stats theirs;

    routeFluidLogToQt();
    // The settings serve the synthesizer and the driver and must outlive both, as FluidSynth
    // requires. The order of declaration sees to it: a driver goes first, then the synthesizer,
    // then the settings.
    FluidSettingsPtr settings(new_fluid_settings());
    fluid_settings_setstr(settings.get(), "audio.driver", "pulseaudio");
    FluidSynthPtr fluid(new_fluid_synth(settings.get()));
    fluid_synth_sfload(fluid.get(), kFluidR3.toUtf8().constData(), 1);
    // Reverb send off here as well, so that both sides play the same dry sound.
    fluid_synth_cc(fluid.get(), 0, 91, 0);
    int period = 0, periods = 0;
    double rate = 0;
    fluid_settings_getint(settings.get(), "audio.period-size", &period);
    fluid_settings_getint(settings.get(), "audio.periods", &periods);
    fluid_settings_getnum(settings.get(), "synth.sample-rate", &rate);

    std::mt19937 random(11);
    // Eight rounds of eight notes give up to 64 figures for each configuration; the quick run
    // gives up to 24.
    const int rounds = quick ? 3 : 8, perRound = 8;
    for (int round = 0; round < rounds; ++round) {
        for (std::size_t c = 0; c < devices.size(); ++c) {
            MidiOutputService::instance().configure(devices[c], {});
            // A configuration that does not open misses this round, but the others still take
            // their turns.
            if (!OpenMidiDevice(-1)) continue;
            ControlChange(0, 91, 0);  // dry, so that silence between notes comes quickly
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            keyToEarThroughMidiOut(recorder, perRound, ours[c], random);
            CloseMidiDevice();
            // Closed and reset before the next turn, so that a single configuration at a time is
            // connected to the service.
            MidiOutputService::instance().reset();
        }
        // Made anew in each round and destroyed at its end, so FluidSynth's stream is closed while
        // the engine's configurations are measured.
        FluidAudioDriverPtr driver(new_fluid_audio_driver(settings.get(), fluid.get()));
        if (!driver) continue;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        keyToEarThroughFluid(recorder, fluid.get(), perRound, theirs, random);
    }
    const Stats afterPause = keyToEarAfterPause(recorder, devices[0], quick, random);
    // Stopped before the CPU measurement below, which would otherwise include the recorder's work.
    recorder.stop();

    {
        // FluidSynth's driver's own cost, measured like the engine's above.
        FluidAudioDriverPtr driver(new_fluid_audio_driver(settings.get(), fluid.get()));
        const double seconds = quick ? 3.0 : 6.0;
        auto load = [&] { return cpuPercentOver(seconds); };
        // Three seconds to settle, as measureCpu() gives an engine that does not pause.
        std::this_thread::sleep_for(std::chrono::milliseconds(3000));
        const double idle = load();
        // The same instrument and the same eight keys as in measureCpu(), so that the two loads
        // can be set side by side.
        fluid_synth_program_change(fluid.get(), 0, 19);
        for (int note : {48, 52, 55, 60, 64, 67, 72, 76}) fluid_synth_noteon(fluid.get(), 0, note, 90);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const double eight = load();
        // Channel -1 stands for every channel.
        fluid_synth_all_sounds_off(fluid.get(), -1);
        std::printf("CPU load of FluidSynth's own PulseAudio driver, default settings: nothing sounding %.2f %%; "
                    "eight held notes %.2f %%\n", idle, eight);
    }
    for (std::size_t c = 0; c < devices.size(); ++c) {
        std::printf("this engine, %s (renders at the end: %d frames), NoteOn through MidiOut: %s\n",
                    qPrintable(configs[c].label()), devices[c]->engine()->periodFrames(), ours[c].line().c_str());
    }
    std::printf("this engine, %s, first note after the stream paused: %s\n", qPrintable(configs[0].label()),
                afterPause.line().c_str());
    std::printf("FluidSynth's own PulseAudio driver, default settings (%d frames x %d periods at %.0f Hz), "
                "fluid_synth_noteon: %s\n", period, periods, rate, theirs.line().c_str());
    // Above 1 the stream named first is the slower one: 12 ms against 8 ms prints 1.50. If either
    // side has no figures, the ratio is nan.
    std::printf("ratio of medians, FluidSynth's driver / this engine (%s): %.2f; "
                "own stream at 128 x 2 / this engine: %.2f; RtAudio's stream at 256 x 2 / this engine: %.2f\n",
                qPrintable(configs[0].label()), theirs.median() / ours[0].median(), ours[1].median() / ours[0].median(),
                ours[3].median() / ours[0].median());
}

// Whether this FluidSynth was built with a driver of that name.
bool fluidHasDriver(fluid_settings_t* settings, const char* name) {
    bool found = false;
    // FluidSynth takes a plain function pointer, so the lambda cannot capture; the name and the
    // result travel through this struct. It may live on the stack because the callback runs before
    // foreach_option returns. Names must match in full: "pulse" does not find "pulseaudio".
    struct Look {
        const char* name;
        bool* found;
    } look{name, &found};
    fluid_settings_foreach_option(settings, "audio.driver", &look, [](void* data, const char*, const char* option) {
        auto* l = static_cast<Look*>(data);
        if (std::strcmp(option, l->name) == 0) *l->found = true;
    });
    return found;
}

// Key to ear through a private PipeWire (pipewire, wireplumber, pipewire-pulse, a null sink):
// our own pw_stream beside our PulseAudio stream on PipeWire's PulseAudio server and, where this
// FluidSynth has one, FluidSynth's own PipeWire driver. The monitor is recorded by a pw_stream
// of its own (64-frame quanta), the same way for all of them.
void benchPipeWire(bool cpuWanted) {
    section("Key to ear through PipeWire (private pipewire, wireplumber, pipewire-pulse; null sink, monitor recorded natively)");
    // As with the PulseAudio server above, it comes before the recorder and the devices, so that
    // it is destroyed after them.
    PrivatePipeWire server(QStringLiteral("bench"));
    QString why;
    if (!PrivatePipeWire::installed() || !server.start(&why)) {
        std::printf("skipped: %s\n", PrivatePipeWire::installed() ? qPrintable(why) : "PipeWire is not installed");
        return;
    }
    struct Config {
        AudioBackend backend;
        int period;
        QString label() const {
            return backend == AudioBackend::PipeWire
                       ? QStringLiteral("own PipeWire stream, node.latency %1/48000").arg(period)
                       : QStringLiteral("own PulseAudio stream on PipeWire's PulseAudio server, %1 frames x 2").arg(period);
        }
    };
    const AudioEngine::Options defaults;
    // Entry 0 is the base of the ratios and the one used after a pause; entry 2 must remain the
    // PulseAudio stream, which the last line divides by entry 0.
    const std::vector<Config> configs = {{AudioBackend::PipeWire, defaults.pipeWirePeriodFrames},
                                         {AudioBackend::PipeWire, 128},
                                         {AudioBackend::PulseAudio, defaults.pulsePeriodFrames}};
    auto engineOptions = [](const Config& c, bool pause) {
        AudioEngine::Options o;
        o.order = {c.backend};
        o.pipeWirePeriodFrames = o.pulsePeriodFrames = c.period;
        o.pauseWhenIdle = pause;
        return o;
    };
    // How long opening takes (the program's start waits for it where the synthesizer opens).
    for (const Config& c : configs) {
        Stats open;
        for (int i = 0; i < 5; ++i) {
            const auto t0 = Clock::now();
            AudioEngine engine(engineOptions(c, true));
            // Taken while the engine is still open. It closes at the end of the round, after the
            // time has been noted, so closing does not count.
            open.add(ms(Clock::now() - t0));
        }
        std::printf("opening the %s: %s\n", qPrintable(c.label()), open.line().c_str());
    }
    // Done before the recorder starts and the devices load, to keep their work out of the figures;
    // the first stream is also measured without pausing.
    if (cpuWanted) {
        for (const Config& c : configs) {
            measureCpu(engineOptions(c, true), qPrintable(c.label()));
            if (&c == &configs[0]) measureCpu(engineOptions(c, false), qPrintable(c.label()));
        }
    }
    PipeWireMonitorRecorder recorder;
    if (!recorder.start(server.sinkName(), &why, 64)) {
        std::printf("skipped: %s\n", qPrintable(why));
        return;
    }
    std::vector<std::shared_ptr<BuiltinSynthDevice>> devices;
    for (const Config& c : configs) {
        BuiltinSynthDevice::Options options;
        options.audio = engineOptions(c, true);
        devices.push_back(std::make_shared<BuiltinSynthDevice>(options));
        devices.back()->synth();
    }
    std::vector<Stats> ours(configs.size());
    std::vector<int> quanta(configs.size());  // the period each stream settled on
    Stats theirs;
    routeFluidLogToQt();
    FluidSettingsPtr settings(new_fluid_settings());
    // Asked before the driver is chosen. Where the answer is no, the rounds skip FluidSynth's
    // side, theirs stays empty, and the last part prints a sentence instead of a ratio.
    const bool fluidPipeWire = fluidHasDriver(settings.get(), "pipewire");
    fluid_settings_setstr(settings.get(), "audio.driver", "pipewire");
    FluidSynthPtr fluid(new_fluid_synth(settings.get()));
    fluid_synth_sfload(fluid.get(), kFluidR3.toUtf8().constData(), 1);
    fluid_synth_cc(fluid.get(), 0, 91, 0);
    int period = 0, periods = 0;
    fluid_settings_getint(settings.get(), "audio.period-size", &period);
    fluid_settings_getint(settings.get(), "audio.periods", &periods);

    std::mt19937 random(13);
    const int rounds = quick ? 3 : 8, perRound = 8;
    for (int round = 0; round < rounds; ++round) {
        for (std::size_t c = 0; c < devices.size(); ++c) {
            MidiOutputService::instance().configure(devices[c], {});
            if (!OpenMidiDevice(-1)) continue;
            // Noted while the stream is open, for printing after it has closed. It stays 0 when
            // the device does not open in the first round.
            if (round == 0) quanta[c] = devices[c]->engine()->periodFrames();
            // The engine may have come up on another backend than the one asked for; this line
            // says so, since the figures below still carry the configuration's label.
            if (round == 0 && devices[c]->engine()->backend() != configs[c].backend) {
                std::printf("%s: opened %s instead\n", qPrintable(configs[c].label()),
                            qPrintable(audioBackendName(devices[c]->engine()->backend())));
            }
            ControlChange(0, 91, 0);
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            keyToEarThroughMidiOut(recorder, perRound, ours[c], random);
            CloseMidiDevice();
            MidiOutputService::instance().reset();
        }
        // Ends the round early for FluidSynth alone; the engine's configurations have had their
        // turns by now.
        if (!fluidPipeWire) continue;
        // Lives for this round, like the PulseAudio driver above, so that it is closed during the
        // engine's turns.
        FluidAudioDriverPtr driver(new_fluid_audio_driver(settings.get(), fluid.get()));
        if (!driver) continue;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        keyToEarThroughFluid(recorder, fluid.get(), perRound, theirs, random);
    }
    const Stats afterPause = keyToEarAfterPause(recorder, devices[0], quick, random);
    recorder.stop();
    for (std::size_t c = 0; c < devices.size(); ++c) {
        std::printf("this engine, %s (period %d), NoteOn through MidiOut: %s\n", qPrintable(configs[c].label()),
                    quanta[c], ours[c].line().c_str());
    }
    std::printf("this engine, %s, first note after the stream paused: %s\n", qPrintable(configs[0].label()),
                afterPause.line().c_str());
    if (fluidPipeWire) {
        std::printf("FluidSynth's own PipeWire driver, default settings (%d frames x %d periods), fluid_synth_noteon: %s\n",
                    period, periods, theirs.line().c_str());
        std::printf("ratio of medians, FluidSynth's driver / this engine's PipeWire stream: %.2f\n",
                    theirs.median() / ours[0].median());
    } else {
        std::printf("FluidSynth's own PipeWire driver: not in this FluidSynth (its drivers do not list pipewire)\n");
    }
    std::printf("ratio of medians, our PulseAudio stream on PipeWire's PulseAudio server / our PipeWire stream: %.2f\n",
                ours[2].median() / ours[0].median());
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Holds each argument other than --quick as a section name. Names are not checked: an unknown
    // one matches nothing, and if it stands alone no section runs.
    QStringList only;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--quick") == 0) {
            quick = true;
        } else {
            only << QString::fromLocal8Bit(argv[i]);
        }
    }
    // With no names given, every section is wanted.
    auto wanted = [&](const char* name) { return only.isEmpty() || only.contains(QLatin1String(name)); };
    // Messages of the MIDI and synthesizer code go to standard output, in among the figures they
    // may explain.
    midi::setErrorPresenter([](const QString& text) { std::printf("MIDI error: %s\n", qPrintable(text)); });
    setSoundFontNoticePresenter([](const QString& text) { std::printf("notice: %s\n", qPrintable(text)); });
    // Checked before a section starts, since several of them load this file by its path; the exit
    // code 1 tells a script that there are no figures.
    if (!QFileInfo::exists(kFluidR3)) {
        std::printf("FluidR3_GM.sf2 is not installed (fluid-soundfont-gm); the figures need it\n");
        return 1;
    }
    std::printf("# bench_audio%s\n", quick ? " --quick" : "");
    // First of the sections, so that its "before" figure is taken while no other section has
    // loaded a synthesizer into the process.
    if (wanted("memory")) benchStartupAndMemory();
    if (wanted("first-sample")) benchKeyToFirstSample();
    if (wanted("program-change")) benchProgramChanges();
    if (wanted("cpu")) benchCpu();
    // The name cpu has a second effect here and in the next line: it adds the CPU load of each
    // real stream. "ear" alone gives just the delays, "ear cpu" gives both.
    if (wanted("ear")) benchKeyToEar(wanted("cpu"));
    if (wanted("pipewire")) benchPipeWire(wanted("cpu"));
    return 0;
}
