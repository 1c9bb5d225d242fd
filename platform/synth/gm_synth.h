#pragma once
// The General MIDI sound of the built-in synthesizer: FluidSynth with a GM SoundFont, as an audio
// source of the engine. MIDI bytes arrive from one sending thread (the UI) through a lock-free
// queue, in order. A message sent at once (live playing) takes effect at the start of the next
// 64-frame slice the audio thread renders; a scheduled one (a score's step, MidiStamp) at the
// frame its time maps to on the stream's clock (StreamClock), a constant lead after that time.
// FluidSynth starts a note at its next 64-frame block after the message, so a scheduled note
// sounds within 1.3 ms of its exact frame, the same for every note.
//
// Program changes never load samples on the audio thread. FluidR3 is opened with dynamic sample
// loading (about 40 MB resident instead of 141 MB), which reads a preset's samples from disk when
// it is first chosen; a worker thread does that ahead ("pins" the preset) and the program change
// waits in the queue, with everything after it, until its samples are in memory: a few
// milliseconds, the first time a preset is chosen.
//
// The worker and the audio thread never call FluidSynth at the same time. Rendering is not
// separate from what a read touches: a voice that ends inside fluid_synth_write_float drops its
// sample's reference and looks at the sample's preset count, the very count a pin or an unpin
// changes (and a sample whose count reaches zero is freed by whichever side sees it last). So
// while the worker reads or lets go of a preset, the synthesizer sits out: the audio thread fades
// its sound out over one slice, renders nothing from FluidSynth until the worker is done (the
// rest of the mix plays on), and fades back in. Only a preset read for the first time costs that
// gap, and only while something sounds; a two-flag handshake keeps the two apart even when the
// worker does not wait for the fade (nothing renders the synthesizer, or it is silent).
//
// Presets are let go by what the audio thread has applied, not by what was sent: a preset stays
// pinned while a channel in FluidSynth has it or a queued program change names it, since a
// preset that is no longer pinned when FluidSynth deselects it is freed right there, on the
// audio thread.
#include <QString>
#include <QStringList>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <map>
#include <thread>
#include <vector>

#include "platform/audio/audio_stream.h"
#include "platform/audio/spsc_ring.h"
#include "platform/midi/output_device.h"
#include "platform/synth/fluid_handles.h"
#include "platform/synth/soundfont_check.h"

namespace platform {

class GmSynth final : public AudioSource {
public:
    struct Options {
        // This file; empty: the best one findGmSoundFonts() lists. A file that is there but
        // refused (checkSoundFont) or unreadable to FluidSynth is passed over for that list.
        QString soundFont;
        QStringList searchDirs;  // folders to search instead of the standard ones
        int sampleRate = 48000;
        // Presets kept in memory besides the two every channel starts with; the least recently
        // chosen one that no channel uses and that has not been chosen for `idleBeforeUnload`
        // is let go when a new one is read.
        int keptPresets = 16;
        std::chrono::milliseconds idleBeforeUnload{10000};
        // Two seconds into a silence, rendering pauses until a message comes (FluidSynth's
        // effects alone cost 1 % of a core). A render to a file renders every frame instead:
        // after a pause the next notes fall elsewhere in FluidSynth's blocks of 64 frames, so
        // the file would depend on how its rendering was cut up.
        bool pauseInSilence = true;
        // Tests: called on the worker while it holds FluidSynth for a preset read or let-go.
        std::function<void()> whileReading;
    };
    static constexpr double kTargetPeakDbfs = -12.0;  // note 60 at velocity 95 on the piano

    // Loads the SoundFont and the piano (blocking: 90–130 ms for FluidR3 on two cores, about
    // 20 ms for TimGM6mb). Without one the synthesizer still works and renders silence.
    explicit GmSynth(const Options& options);
    ~GmSynth() override;
    GmSynth(const GmSynth&) = delete;
    GmSynth& operator=(const GmSynth&) = delete;

    // A SoundFont passed over, and why.
    struct Refused {
        QString path;
        SoundFontCheck check;
    };

    bool hasSoundFont() const { return sfontId_ >= 0; }
    // The SoundFonts passed over before the one in use (or all of them, without one).
    const QList<Refused>& refusedSoundFonts() const { return refused_; }
    QString soundFontPath() const { return soundFontPath_; }
    double loadMilliseconds() const { return loadMs_; }
    float gain() const { return gain_; }
    int sampleRate() const { return sampleRate_.load(std::memory_order_relaxed); }

    // --- The sending thread (one at a time) ---
    // One MIDI message as raw bytes (status and data, 1–3 bytes). Returns a MidiResult: MidiOk,
    // MidiErrBadData for a malformed message, MidiErrNotReady when the queue is full (nothing
    // has been rendering for a while).
    // stamp: when it is meant to sound (default: at once).
    int post(const std::uint8_t* bytes, std::size_t count, MidiStamp stamp = {});
    // Fades out over 10 ms, then turns every voice off and resets every channel (programs,
    // controllers, effects); silenced() tells when the audio thread has done it.
    void beginSilence();
    bool silenced() const { return silenced_.load(std::memory_order_acquire); }
    // The same at once, for when no engine renders this synthesizer.
    void resetNow();
    // Sounds again after a silence.
    void resume();

    // --- Offline, before any engine renders this synthesizer ---
    // Whether any of these notes, struck with its program, sends sound to the chorus (the
    // SoundFont sets that for each instrument and key range; most send nothing). Plays them one
    // by one on channel 1, so this synthesizer is for asking only: make another for the sound.
    struct Note {
        int program = 0, key = 60, velocity = 100;
    };
    bool sendsToChorus(const std::vector<Note>& notes);
    // Off, the chorus costs nothing; where nothing is sent to it the sound is the same.
    void setChorusOn(bool on);
    // The preset worker runs from construction; the device stops it while closed.
    void startWorker();
    void stopWorker();

    // --- Any thread ---
    int activeVoices() const { return voices_.load(std::memory_order_relaxed); }
    // Presets the sending thread keeps beyond the defaults (asked for and not yet let go).
    int keptPresets() const { return kept_.load(std::memory_order_relaxed); }
    // Presets whose samples are held in memory now (the worker's count; any thread).
    int presetsInMemory() const { return presetsInMemory_.load(std::memory_order_relaxed); }
    std::uint64_t appliedMessages() const { return applied_.load(std::memory_order_acquire); }
    // Scheduled messages that came after the frame they were stamped for, and so sounded late.
    std::uint64_t lateMessages() const { return late_.load(std::memory_order_relaxed); }

    // --- The engine, while the audio thread does not render this synthesizer ---
    // Retunes FluidSynth to the stream's rate; sounding voices go on at the new rate.
    void prepare(int sampleRate) override;

    // --- The audio thread ---
    void render(float* left, float* right, int frames) noexcept override;  // no clock: all at once
    void renderAt(float* left, float* right, int frames, const SliceTime& time) noexcept override;
    // Two seconds after the last voice and its reverb, with nothing queued.
    bool idle() const noexcept override { return idle_.load(std::memory_order_relaxed); }

private:
    enum class Kind : std::uint8_t { Midi, Silence, Resume };
    struct Message {
        Kind kind;
        std::uint8_t status, data1, data2;
        std::uint32_t ticket;  // the preset load this message waits for; 0 for none
        int preset = -1;       // a program change: the preset it chooses (bank * 128 + program)
        std::uint64_t seq = 0; // counts the messages sent
        std::int64_t ns = 0;   // MidiStamp: sent at, or due at when scheduled
        bool scheduled = false;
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
    void renderChunk(float* left, float* right, int frames, const SliceTime& time) noexcept;
    std::uint32_t requestPreset(int channel, int program);
    std::uint32_t requestDrumKit();
    void submit(const Work& work);
    void perform(const Work& work);
    void evictIfNeeded(std::chrono::steady_clock::time_point now);
    bool held(int key) const;
    bool push(Message& m);  // stamps m.seq
    void setKept();
    void workerLoop();
    void enterApiForWorker();
    bool enterApi() noexcept;
    void leaveApi() noexcept;
    void holdDefaults() noexcept;

    // Declared in destruction order's reverse: the synth goes before its settings.
    FluidSettingsPtr settings_;
    FluidSynthPtr synth_;
    int sfontId_ = -1;
    QString soundFontPath_;
    QList<Refused> refused_;
    double loadMs_ = 0;
    float gain_ = 0.2f;
    std::atomic<int> sampleRate_{48000};

    SpscRing<Message> queue_{4096};
    // Sending thread.
    std::array<int, 16> bank_{};
    std::map<int, Kept> presets_;  // bank * 128 + program → its load
    std::array<int, 16> channelPreset_{};
    std::uint32_t lastTicket_ = 0;
    int keepLimit_ = 16;
    std::chrono::milliseconds idleBeforeUnload_{10000};
    bool workerRunning_ = false;
    std::uint64_t sent_ = 0;
    std::deque<std::pair<std::uint64_t, int>> inFlight_;  // program changes sent: seq, preset
    std::atomic<int> kept_{0};

    // Worker.
    std::mutex workMutex_;
    std::condition_variable workCv_;
    std::deque<Work> work_;
    std::map<int, std::pair<int, int>> pinnedAs_;  // worker: what each key pinned (after fallbacks)
    std::map<std::pair<int, int>, int> pinCount_;  // worker: keys per pinned preset
    bool workerStop_ = false;
    std::thread worker_;
    std::function<void()> whileReading_;
    std::atomic<std::uint32_t> doneTicket_{0};
    // The drum kit's load (0: not asked for yet); set by the sender, read by the audio thread.
    std::atomic<std::uint32_t> drumKitTicket_{0};
    // The handshake. The worker raises workerWants_ and waits a little for audioAside_ (the audio
    // thread has faded out and stepped aside); then workerInApi_ and audioInApi_ keep the two
    // apart whatever the timing: each raises its own flag, then backs off if the other's is up.
    std::atomic<bool> workerWants_{false};
    std::atomic<bool> audioAside_{false};
    std::atomic<bool> workerInApi_{false};
    std::atomic<bool> audioInApi_{false};

    // Audio thread.
    // Live slices are 64 frames; a render to a file hands over longer ones, and FluidSynth's
    // effects cost far less per frame in long calls.
    static constexpr int kBlockFrames = 4096;
    float bufferLeft_[kBlockFrames] = {};
    float bufferRight_[kBlockFrames] = {};
    float outGain_ = 1.0f;
    bool fadingOut_ = false;
    bool silencing_ = false;     // the fade ended; the reset is under way
    int resetsPending_ = 0;      // sounds stopped; channel and effect resets still to do, one a slice
    bool muted_ = false;
    bool pauseInSilence_ = true;
    int quietFrames_ = 0;        // silent frames in a row with no voice: rendering pauses after a while
    bool aside_ = false;         // sitting out while the worker holds FluidSynth
    std::atomic<bool> idle_{false};
    std::atomic<bool> silenced_{false};
    // What FluidSynth has: the preset on each channel and the last message applied, as the audio
    // thread published them; the sender lets go of presets by these.
    std::array<std::atomic<int>, 16> heldPreset_{};
    std::atomic<std::uint64_t> appliedSeq_{0};
    std::atomic<int> voices_{0};
    std::atomic<int> presetsInMemory_{0};
    std::atomic<std::uint64_t> applied_{0};
    std::atomic<std::uint64_t> late_{0};
};

}  // namespace platform
