#pragma once
// The General MIDI sound of the built-in synthesizer: FluidSynth with a GM SoundFont, as an audio
// source of the engine. MIDI bytes arrive from one sending thread (the UI) through a lock-free
// queue and take effect at the start of the next 64-frame slice the audio thread renders.
//
// Program changes never load samples on the audio thread. FluidR3 is opened with dynamic sample
// loading (about 40 MB resident instead of 141 MB), which reads a preset's samples from disk when
// it is first chosen; a worker thread does that ahead ("pins" the preset) and the program change
// waits in the queue, with everything after it, until its samples are in memory. The audio keeps
// playing meanwhile; only the messages wait, a few milliseconds for a preset read the first time.
// While the worker reads, the audio thread leaves FluidSynth's API alone (a two-flag handshake),
// so it never waits for the lock the worker holds.
#include <QString>
#include <QStringList>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <map>
#include <thread>

#include "platform/audio/audio_stream.h"
#include "platform/audio/spsc_ring.h"
#include "platform/synth/fluid_handles.h"

namespace platform {

class GmSynth final : public AudioSource {
public:
    struct Options {
        QString soundFont;       // this file only; empty: the best one findGmSoundFonts() lists
        QStringList searchDirs;  // folders to search instead of the standard ones
        int sampleRate = 48000;
        // Presets kept in memory besides the two every channel starts with; the least recently
        // chosen one that no channel uses and that has not been chosen for `idleBeforeUnload`
        // is let go when a new one is read.
        int keptPresets = 16;
        std::chrono::milliseconds idleBeforeUnload{10000};
    };
    static constexpr double kTargetPeakDbfs = -12.0;  // note 60 at velocity 95 on the piano

    // Loads the SoundFont (blocking: ~40 ms for FluidR3, ~20 ms for TimGM6mb). Without one the
    // synthesizer still works and renders silence.
    explicit GmSynth(const Options& options);
    ~GmSynth() override;
    GmSynth(const GmSynth&) = delete;
    GmSynth& operator=(const GmSynth&) = delete;

    bool hasSoundFont() const { return sfontId_ >= 0; }
    QString soundFontPath() const { return soundFontPath_; }
    double loadMilliseconds() const { return loadMs_; }
    float gain() const { return gain_; }
    int sampleRate() const { return sampleRate_; }

    // --- The sending thread (one at a time) ---
    // One MIDI message as raw bytes (status and data, 1–3 bytes). Returns a MidiResult: MidiOk,
    // MidiErrBadData for a malformed message, MidiErrNotReady when the queue is full (nothing
    // has been rendering for a while).
    int post(const std::uint8_t* bytes, std::size_t count);
    // Fades out over 10 ms, then turns every voice off and resets every channel (programs,
    // controllers, effects); silenced() tells when the audio thread has done it.
    void beginSilence();
    bool silenced() const { return silenced_.load(std::memory_order_acquire); }
    // The same at once, for when no engine renders this synthesizer.
    void resetNow();
    // Sounds again after a silence.
    void resume();
    // The preset worker runs from construction; the device stops it while closed.
    void startWorker();
    void stopWorker();

    // --- Any thread ---
    int activeVoices() const { return voices_.load(std::memory_order_relaxed); }
    // Presets held in memory beyond the defaults, as the sending thread counts them.
    int keptPresets() const { return static_cast<int>(presets_.size()) - 2; }
    // Presets whose samples are held in memory now (the worker's count; any thread).
    int presetsInMemory() const { return presetsInMemory_.load(std::memory_order_relaxed); }
    std::uint64_t appliedMessages() const { return applied_.load(std::memory_order_acquire); }

    // --- The audio thread ---
    void render(float* left, float* right, int frames) noexcept override;
    // Two seconds after the last voice and its reverb, with nothing queued.
    bool idle() const noexcept override { return idle_; }

private:
    enum class Kind : std::uint8_t { Midi, Silence, Resume };
    struct Message {
        Kind kind;
        std::uint8_t status, data1, data2;
        std::uint32_t ticket;  // the preset load this message waits for; 0 for none
    };
    struct Work {
        bool pin;  // or unpin
        int key;   // bank * 128 + program as asked for
        int bank, program;
        bool drums;
        std::uint32_t ticket;  // pins only
    };
    struct Kept {
        std::uint32_t ticket;
        std::chrono::steady_clock::time_point lastChosen;
    };

    bool load(const QString& path);
    void calibrateGain();
    void applyChannelDefaults();
    void resetSenderState();
    void stopSounds();
    void resetChannels();
    void apply(const Message& m) noexcept;
    std::uint32_t requestPreset(int channel, int program);
    void submit(const Work& work);
    void perform(const Work& work);
    void evictIfNeeded(std::chrono::steady_clock::time_point now);
    void workerLoop();
    bool enterApi() noexcept;
    void leaveApi() noexcept;

    // Declared in destruction order's reverse: the synth goes before its settings.
    FluidSettingsPtr settings_;
    FluidSynthPtr synth_;
    int sfontId_ = -1;
    QString soundFontPath_;
    double loadMs_ = 0;
    float gain_ = 0.2f;
    int sampleRate_ = 48000;

    SpscRing<Message> queue_{4096};
    // Sending thread.
    std::array<int, 16> bank_{};
    std::map<int, Kept> presets_;  // bank * 128 + program → its load
    std::array<int, 16> channelPreset_{};
    std::uint32_t lastTicket_ = 0;
    int keepLimit_ = 16;
    std::chrono::milliseconds idleBeforeUnload_{10000};
    bool workerRunning_ = false;

    // Worker.
    std::mutex workMutex_;
    std::condition_variable workCv_;
    std::deque<Work> work_;
    std::map<int, std::pair<int, int>> pinnedAs_;  // worker: what each key pinned (after fallbacks)
    std::map<std::pair<int, int>, int> pinCount_;  // worker: keys per pinned preset
    bool workerStop_ = false;
    std::thread worker_;
    std::atomic<std::uint32_t> doneTicket_{0};
    std::atomic<bool> workerInApi_{false};
    std::atomic<bool> audioInApi_{false};

    // Audio thread.
    float bufferLeft_[64] = {};
    float bufferRight_[64] = {};
    float outGain_ = 1.0f;
    bool fadingOut_ = false;
    bool silencing_ = false;     // the fade ended; the reset is under way
    int resetsPending_ = 0;      // sounds stopped; channel and effect resets still to do, one a slice
    bool muted_ = false;
    int quietSlices_ = 0;        // silent slices in a row with no voice: rendering pauses after a while
    bool idle_ = false;
    std::atomic<bool> silenced_{false};
    std::atomic<int> voices_{0};
    std::atomic<int> presetsInMemory_{0};
    std::atomic<std::uint64_t> applied_{0};
};

}  // namespace platform
