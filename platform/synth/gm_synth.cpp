#include "platform/synth/gm_synth.h"

#include <QFileInfo>
#include <algorithm>
#include <chrono>
#include <cmath>

#include "platform/audio/log_categories.h"
#include "platform/audio/rt_log.h"
#include "platform/midi/output_device.h"
#include "platform/midi/output_service.h"
#include "platform/synth/bulk_read_heap.h"
#include "platform/synth/soundfont_locator.h"

namespace platform {
namespace {

constexpr int kReverbSend = 40;     // CC 91 on every channel, the General MIDI 2 default
constexpr double kFadeSeconds = 0.010;
constexpr int kDrumChannel = 9;
constexpr int kDrumBank = 128;

constexpr int kIdleSeconds = 2;      // of silence after the last voice, before rendering pauses
constexpr float kInaudible = 1e-6f;  // −120 dBFS
// FluidR3's index and piano with the synthesizer itself come to about 21 MB of heap.
constexpr std::size_t kReadingHeapBytes = 30 * 1024 * 1024;
constexpr std::int64_t kMaxScheduleAheadFrames = 2 * 48000;  // no step is scheduled this far ahead
// How long the worker waits for the audio thread to fade the synthesizer out before a read; a
// running stream answers within a period, so only a stalled or paused one ever takes this long.
constexpr auto kFadeForWorkerWait = std::chrono::milliseconds(50);

int presetKey(int bank, int program) { return bank * 128 + program; }

}  // namespace

GmSynth::GmSynth(const Options& options)
    : sampleRate_(options.sampleRate),
      keepLimit_(std::max(0, options.keptPresets)),
      idleBeforeUnload_(options.idleBeforeUnload),
      whileReading_(options.whileReading),
      pauseInSilence_(options.pauseInSilence) {
    routeFluidLogToQt();
    const auto start = std::chrono::steady_clock::now();
    const bool hugePages = prepareHeapForBulkRead(kReadingHeapBytes);
    settings_.reset(new_fluid_settings());
    fluid_settings_t* s = settings_.get();
    fluid_settings_setnum(s, "synth.sample-rate", sampleRate_);
    fluid_settings_setint(s, "synth.dynamic-sample-loading", 1);
    // Loaded samples are ordinary heap memory; locking them would warn on every start for a
    // user whose memlock limit is smaller than the SoundFont.
    fluid_settings_setint(s, "synth.lock-memory", 0);
    // 128 voices: 64 stereo piano notes at once, more than two hands and a score's chords ever
    // hold; FluidSynth's 256 cost another 1.4 MB held for the whole session.
    fluid_settings_setint(s, "synth.polyphony", 128);
    // A medium room, a little damped and wide; a gentle chorus for the presets that ask for it.
    fluid_settings_setnum(s, "synth.reverb.room-size", 0.5);
    fluid_settings_setnum(s, "synth.reverb.damp", 0.3);
    fluid_settings_setnum(s, "synth.reverb.width", 0.8);
    fluid_settings_setnum(s, "synth.reverb.level", 0.7);
    fluid_settings_setnum(s, "synth.chorus.level", 1.2);
    fluid_settings_setnum(s, "synth.chorus.depth", 6.0);
    synth_.reset(new_fluid_synth(s));
    if (!synth_) {
        qCWarning(lcSynth, "FluidSynth could not create a synthesizer");
        return;
    }

    // The file asked for, if any; should it be damaged, the usual order. (One that is not there
    // at all stands alone: the command line and the settings never ask for such a file.)
    QStringList candidates;
    if (!options.soundFont.isEmpty()) candidates << options.soundFont;
    if (options.soundFont.isEmpty() || QFileInfo(options.soundFont).isFile()) {
        const QString given = QFileInfo(options.soundFont).canonicalFilePath();
        for (const QString& path :
             options.searchDirs.isEmpty() ? findGmSoundFonts() : findGmSoundFonts(options.searchDirs)) {
            if (given.isEmpty() || QFileInfo(path).canonicalFilePath() != given) candidates << path;
        }
    }
    presets_[presetKey(0, 0)] = Kept{0, std::chrono::steady_clock::now()};
    resetSenderState();
    holdDefaults();
    for (const QString& path : candidates) {
        if (load(path)) break;
    }
    if (hasSoundFont()) {
        calibrateGain();
        // The piano every channel starts with stays in memory for good. The drum kit (a third
        // of the start-up time and 11 MB with FluidR3) is read when channel 10 is first used.
        perform(Work{true, presetKey(0, 0), 0, 0, false, 0});
    } else {
        qCWarning(lcSynth, "no General MIDI SoundFont found; the built-in synthesizer is silent");
    }
    // What this thread's heap holds from now on (and that of the thread that takes it over once
    // this one ends) is paged in as usual. Reading the SoundFont's index leaves megabytes of
    // freed scratch glibc would keep.
    endBulkRead();
    trimHeap();
    applyChannelDefaults();
    loadMs_ = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    qCDebug(lcSynth, "SoundFont %s ready in %.1f ms%s, gain %.3f", qPrintable(soundFontPath_), loadMs_,
            hugePages ? " (heap marked for huge pages)" : "", gain_);
    startWorker();
}

GmSynth::~GmSynth() { stopWorker(); }

void GmSynth::prepare(int sampleRate) {
    if (!synth_ || sampleRate == sampleRate_.load()) return;
    // FluidSynth deprecates this because it is not real-time safe (the effects are set up
    // afresh); the engine calls it while nothing renders this synthesizer. The worker may be
    // reading a preset meanwhile: FluidSynth's own lock orders the two.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    fluid_synth_set_sample_rate(synth_.get(), static_cast<float>(sampleRate));
#pragma GCC diagnostic pop
    sampleRate_.store(sampleRate);
    qCDebug(lcSynth, "retuned to %d Hz", sampleRate);
}

bool GmSynth::load(const QString& path) {
    const QByteArray utf8 = path.toUtf8();
    if (!QFileInfo(path).isFile()) {
        qCDebug(lcSynth, "%s is not there", utf8.constData());
        return false;
    }
    // FluidSynth reads whatever sizes a damaged file claims; it gets only files whose structure holds.
    SoundFontCheck check = checkSoundFont(path);
    if (check.ok() && !fluid_is_soundfont(utf8.constData())) check.problem = SoundFontProblem::NotSoundFont;
    if (!check.ok()) {
        qCWarning(lcSynth, "SoundFont %s refused: %s", utf8.constData(), qPrintable(describeSoundFontProblem(check)));
        refused_ << Refused{path, check};
        return false;
    }
    // Without choosing presets: that would read the drum kit for channel 10 as well.
    const int id = fluid_synth_sfload(synth_.get(), utf8.constData(), 0);
    if (id == FLUID_FAILED) {
        qCWarning(lcSynth, "FluidSynth could not read %s", utf8.constData());
        refused_ << Refused{path, SoundFontCheck{SoundFontProblem::Unreadable, {}, 0, 0, -1}};
        return false;
    }
    for (int channel = 0; channel < 16; ++channel) {
        if (channel != kDrumChannel) fluid_synth_program_select(synth_.get(), channel, id, 0, 0);
    }
    sfontId_ = id;
    soundFontPath_ = path;
    return true;
}

// SoundFonts differ by 20 dB in level (FluidR3's piano peaks at −28 dBFS at FluidSynth's default
// gain, TimGM6mb's at −33). The gain is set so that the piano's middle C at velocity 95 peaks at
// −12 dBFS, like an instrument at a comfortable volume, leaving headroom for chords.
void GmSynth::calibrateGain() {
    fluid_synth_t* synth = synth_.get();
    constexpr float probeGain = 0.2f;
    fluid_synth_set_gain(synth, probeGain);
    // Dry: the effects would otherwise keep a tail of the probe note.
    fluid_synth_reverb_on(synth, -1, 0);
    fluid_synth_chorus_on(synth, -1, 0);
    fluid_synth_program_change(synth, 0, 0);
    fluid_synth_noteon(synth, 0, 60, 95);
    float peak = 0.0f;
    for (int done = 0; done < sampleRate_ * 6 / 10; done += 64) {
        fluid_synth_write_float(synth, 64, bufferLeft_, 0, 1, bufferRight_, 0, 1);
        for (int i = 0; i < 64; ++i) peak = std::max({peak, std::fabs(bufferLeft_[i]), std::fabs(bufferRight_[i])});
    }
    const double target = std::pow(10.0, kTargetPeakDbfs / 20.0);
    gain_ = peak > 1e-5f ? static_cast<float>(std::clamp(probeGain * target / peak, 0.05, 10.0)) : 1.0f;
    fluid_synth_set_gain(synth, gain_);
    // The probe ends without a trace; the effects were off, so nothing of it is in them. (No
    // system reset here: it would choose, and so read, the drum kit.)
    fluid_synth_all_sounds_off(synth, -1);
    fluid_synth_write_float(synth, 64, bufferLeft_, 0, 1, bufferRight_, 0, 1);
    fluid_synth_reverb_on(synth, -1, 1);
    fluid_synth_chorus_on(synth, -1, 1);
}

void GmSynth::applyChannelDefaults() {
    for (int channel = 0; channel < 16; ++channel) fluid_synth_cc(synth_.get(), channel, 91, kReverbSend);
}

// FluidSynth's system reset leaves sounding voices alone unless they were stopped a block
// earlier, and the first reset after them leaves a faint reverb tail (about −60 dBFS) that only a
// second one, a block later, clears. So a reset takes three slices: every sound off
// (stopSounds), then the channels and effects reset twice (resetChannels).
void GmSynth::stopSounds() { fluid_synth_all_sounds_off(synth_.get(), -1); }

void GmSynth::resetChannels() {
    fluid_synth_system_reset(synth_.get());
    applyChannelDefaults();
    holdDefaults();
}

int GmSynth::post(const std::uint8_t* bytes, std::size_t count, MidiStamp stamp) {
    drainRealtimeLog();
    if (count == 0 || bytes[0] < 0x80) return MidiErrBadData;
    const std::uint8_t status = bytes[0];
    const int length = MidiOutputService::messageLength(status);
    if (length == 0 || count < static_cast<std::size_t>(length)) return MidiErrBadData;
    Message m{Kind::Midi, status, 0, 0, 0};
    m.ns = stamp.ns;
    m.scheduled = stamp.scheduled;
    if (length > 1) m.data1 = bytes[1];
    if (length > 2) m.data2 = bytes[2];
    if (m.data1 > 0x7F || m.data2 > 0x7F) return MidiErrBadData;

    const int channel = status & 0x0F;
    // Channel 10 waits for its drum kit, and so does a reset, which chooses it there.
    if (channel == kDrumChannel || status == 0xFF) m.ticket = requestDrumKit();
    switch (status & 0xF0) {
        case 0xB0:
            if (m.data1 == 0) bank_[channel] = m.data2;  // bank select (MSB), as FluidSynth's GS mode reads it
            break;
        case 0xC0:
            m.ticket = std::max(m.ticket, requestPreset(channel, m.data1));
            m.preset = channelPreset_[channel];
            break;
        default:
            if (status == 0xFF) resetSenderState();
            break;
    }
    if (!push(m)) return MidiErrNotReady;
    if (m.preset >= 0) inFlight_.emplace_back(m.seq, m.preset);
    // A preset held back only by the audio thread's view may be free to go now.
    if (kept_.load(std::memory_order_relaxed) > keepLimit_) evictIfNeeded(std::chrono::steady_clock::now());
    return MidiOk;
}

bool GmSynth::push(Message& m) {
    m.seq = sent_ + 1;
    if (!queue_.push(m)) return false;
    ++sent_;
    wakeAudio();
    return true;
}

// The piano and the drum kit are not counted: they stay.
void GmSynth::setKept() {
    const auto always = 1 + presets_.count(presetKey(kDrumBank, 0));
    kept_.store(static_cast<int>(presets_.size() - always), std::memory_order_relaxed);
}

std::uint32_t GmSynth::requestDrumKit() {
    if (!hasSoundFont()) return 0;
    if (drumKitTicket_.load(std::memory_order_relaxed) == 0) {
        const Work work{true, presetKey(kDrumBank, 0), kDrumBank, 0, true, ++lastTicket_};
        presets_[work.key] = Kept{work.ticket, std::chrono::steady_clock::now()};
        setKept();
        drumKitTicket_.store(work.ticket, std::memory_order_release);
        submit(work);
    }
    return drumKitTicket_.load(std::memory_order_relaxed);
}

std::uint32_t GmSynth::requestPreset(int channel, int program) {
    if (!hasSoundFont()) return 0;
    const auto now = std::chrono::steady_clock::now();
    const bool drums = channel == kDrumChannel;
    const int bank = drums ? kDrumBank : bank_[channel];
    const int key = presetKey(bank, program);
    channelPreset_[channel] = key;
    if (auto it = presets_.find(key); it != presets_.end()) {
        it->second.lastChosen = now;
        return it->second.ticket;
    }
    const Work work{true, key, bank, program, drums, ++lastTicket_};
    presets_[key] = Kept{work.ticket, now};
    setKept();
    submit(work);
    evictIfNeeded(now);
    return work.ticket;
}

// Whether a preset is, or is about to be, chosen on some channel: by the sender's view, by what
// the audio thread has applied, or by a program change still in the queue between the two.
bool GmSynth::held(int key) const {
    if (key == presetKey(0, 0) || key == presetKey(kDrumBank, 0)) return true;
    if (std::find(channelPreset_.begin(), channelPreset_.end(), key) != channelPreset_.end()) return true;
    for (const auto& preset : heldPreset_) {
        if (preset.load(std::memory_order_acquire) == key) return true;
    }
    return std::any_of(inFlight_.begin(), inFlight_.end(), [&](const auto& sent) { return sent.second == key; });
}

// Lets go of the presets chosen longest ago, as long as no channel has them and they have been
// left alone long enough for any note played with them to have died away.
void GmSynth::evictIfNeeded(std::chrono::steady_clock::time_point now) {
    const std::uint64_t applied = appliedSeq_.load(std::memory_order_acquire);
    while (!inFlight_.empty() && inFlight_.front().first <= applied) inFlight_.pop_front();
    while (keptPresets() > keepLimit_) {
        auto victim = presets_.end();
        for (auto it = presets_.begin(); it != presets_.end(); ++it) {
            if (held(it->first)) continue;
            if (now - it->second.lastChosen < idleBeforeUnload_) continue;
            if (victim == presets_.end() || it->second.lastChosen < victim->second.lastChosen) victim = it;
        }
        if (victim == presets_.end()) return;
        submit(Work{false, victim->first, victim->first / 128, victim->first % 128, false, 0});
        presets_.erase(victim);
        setKept();
    }
}

void GmSynth::submit(const Work& work) {
    if (workerRunning_) {
        {
            std::lock_guard lock(workMutex_);
            work_.push_back(work);
        }
        workCv_.notify_one();
    } else {
        perform(work);
    }
}

// Pinning reads a preset's samples into memory and keeps them there (trying the presets
// FluidSynth itself falls back to when a bank lacks the program); unpinning lets FluidSynth
// free them once no channel uses the preset. Runs on the worker (or the sending thread while the
// worker is stopped), never at the same time as the audio thread's FluidSynth calls.
void GmSynth::perform(const Work& work) {
    const auto start = std::chrono::steady_clock::now();
    const char* outcome = "not found";
    // Work that needs no FluidSynth call does not disturb the sound.
    const auto pinned = pinnedAs_.find(work.key);
    if (work.pin ? pinned != pinnedAs_.end() : pinned == pinnedAs_.end() || pinCount_[pinned->second] > 1) {
        if (work.pin) {
            outcome = "kept";
        } else if (pinned != pinnedAs_.end()) {
            --pinCount_[pinned->second];
            pinnedAs_.erase(pinned);
            outcome = "let go (still pinned for another)";
        }
        presetsInMemory_.store(static_cast<int>(pinnedAs_.size()), std::memory_order_relaxed);
        if (work.pin && work.ticket != 0) doneTicket_.store(work.ticket, std::memory_order_release);
        return;
    }
    enterApiForWorker();
    if (whileReading_) whileReading_();
    if (work.pin) {
        std::vector<std::pair<int, int>> candidates;
        if (work.drums) {
            candidates = {{work.bank, work.program}, {kDrumBank, 0}};
        } else {
            candidates = {{work.bank, work.program}, {0, work.program}, {0, 0}};
        }
        for (const auto& candidate : candidates) {
            if (fluid_synth_pin_preset(synth_.get(), sfontId_, candidate.first, candidate.second) == FLUID_OK) {
                pinnedAs_[work.key] = candidate;
                ++pinCount_[candidate];
                outcome = "read";
                // The kit is only ever read once (it is never let go): then channel 10 gets it.
                if (work.key == presetKey(kDrumBank, 0)) {
                    fluid_synth_program_select(synth_.get(), kDrumChannel, sfontId_, candidate.first, candidate.second);
                }
                break;
            }
        }
    } else if (auto it = pinnedAs_.find(work.key); it != pinnedAs_.end()) {
        const auto preset = it->second;
        pinnedAs_.erase(it);
        if (--pinCount_[preset] == 0) {
            pinCount_.erase(preset);
            fluid_synth_unpin_preset(synth_.get(), sfontId_, preset.first, preset.second);
        }
        outcome = "let go";
    }
    workerInApi_.store(false);
    workerWants_.store(false);
    presetsInMemory_.store(static_cast<int>(pinnedAs_.size()), std::memory_order_relaxed);
    if (work.pin && work.ticket != 0) doneTicket_.store(work.ticket, std::memory_order_release);
    qCDebug(lcSynth, "preset %d:%d %s in %.1f ms", work.bank, work.program, outcome,
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
}

void GmSynth::startWorker() {
    if (workerRunning_) return;
    {
        std::lock_guard lock(workMutex_);
        workerStop_ = false;
    }
    worker_ = std::thread([this] { workerLoop(); });
    workerRunning_ = true;
}

void GmSynth::stopWorker() {
    if (!workerRunning_) return;
    {
        std::lock_guard lock(workMutex_);
        workerStop_ = true;
    }
    workCv_.notify_one();
    worker_.join();
    workerRunning_ = false;
    drainRealtimeLog();
}

// Presets are let go only while nothing sounds: a voice still playing a preset that is no longer
// pinned makes FluidSynth free its samples on the audio thread when the voice ends.
void GmSynth::workerLoop() {
    std::unique_lock lock(workMutex_);
    std::deque<Work> lettingGo;
    auto letGo = [&] {
        if (lettingGo.empty()) return;
        lock.unlock();
        while (!lettingGo.empty()) {
            perform(lettingGo.front());
            lettingGo.pop_front();
        }
        // Samples freed in a batch leave holes glibc keeps; hand the free pages back.
        trimHeap();
        drainRealtimeLog();
        lock.lock();
    };
    const auto wanted = [this] { return workerStop_ || !work_.empty(); };
    for (;;) {
        if (lettingGo.empty()) {
            workCv_.wait(lock, wanted);
        } else if (!workCv_.wait_for(lock, std::chrono::milliseconds(250), wanted)) {
            if (activeVoices() == 0) letGo();
            continue;
        }
        if (work_.empty()) {  // stopping, and every request is done
            letGo();
            return;
        }
        const Work work = work_.front();
        work_.pop_front();
        if (!work.pin) {
            lettingGo.push_back(work);  // in order, after any waiting already
            if (activeVoices() == 0) letGo();
            continue;
        }
        // Chosen again before it was let go: it simply stays.
        std::erase_if(lettingGo, [&](const Work& w) { return w.key == work.key; });
        lock.unlock();
        perform(work);
        drainRealtimeLog();
        lock.lock();
    }
}

void GmSynth::resetSenderState() {
    bank_.fill(0);
    for (int channel = 0; channel < 16; ++channel) {
        channelPreset_[channel] = channel == kDrumChannel ? presetKey(kDrumBank, 0) : presetKey(0, 0);
    }
}

// After a system reset FluidSynth has the defaults on every channel.
void GmSynth::holdDefaults() noexcept {
    for (int channel = 0; channel < 16; ++channel) {
        heldPreset_[channel].store(channel == kDrumChannel ? presetKey(kDrumBank, 0) : presetKey(0, 0),
                                   std::memory_order_release);
    }
}

void GmSynth::beginSilence() {
    requestDrumKit();  // the reset at the end chooses it
    resetSenderState();
    silenced_.store(false, std::memory_order_release);
    Message m{Kind::Silence, 0, 0, 0, 0};
    push(m);
}

void GmSynth::resetNow() {
    resetSenderState();
    queue_.discardAll();
    inFlight_.clear();
    holdDefaults();
    if (synth_) {
        stopSounds();
        for (int pass = 0; pass < 2; ++pass) {
            fluid_synth_write_float(synth_.get(), 64, bufferLeft_, 0, 1, bufferRight_, 0, 1);
            resetChannels();
        }
        voices_.store(fluid_synth_get_active_voice_count(synth_.get()));
    }
    resetsPending_ = 0;
    silencing_ = false;
    fadingOut_ = false;
    muted_ = true;
    silenced_.store(true, std::memory_order_release);
}

void GmSynth::resume() {
    Message m{Kind::Resume, 0, 0, 0, 0};
    push(m);
}

// The worker, before any FluidSynth call: asks the audio thread to fade the synthesizer out and
// step aside, waits a little for that where something renders and sounds, then takes its turn.
void GmSynth::enterApiForWorker() {
    workerWants_.store(true);
    if (inMix() && !idle_.load(std::memory_order_relaxed)) {
        const auto limit = std::chrono::steady_clock::now() + kFadeForWorkerWait;
        while (!audioAside_.load(std::memory_order_acquire) && std::chrono::steady_clock::now() < limit) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }
    workerInApi_.store(true);
    while (audioInApi_.load()) std::this_thread::yield();
}

bool GmSynth::enterApi() noexcept {
    audioInApi_.store(true);
    if (workerInApi_.load()) {
        audioInApi_.store(false);
        return false;
    }
    return true;
}

void GmSynth::leaveApi() noexcept { audioInApi_.store(false, std::memory_order_release); }

void GmSynth::apply(const Message& m) noexcept {
    fluid_synth_t* synth = synth_.get();
    switch (m.kind) {
        case Kind::Silence:
            fadingOut_ = true;
            return;
        case Kind::Resume:
            fadingOut_ = false;
            muted_ = false;
            outGain_ = 1.0f;
            silenced_.store(false, std::memory_order_release);
            return;
        case Kind::Midi: break;
    }
    const int channel = m.status & 0x0F;
    switch (m.status & 0xF0) {
        case 0x80: fluid_synth_noteoff(synth, channel, m.data1); break;
        case 0x90:
            if (m.data2 == 0) {
                fluid_synth_noteoff(synth, channel, m.data1);
            } else {
                fluid_synth_noteon(synth, channel, m.data1, m.data2);
            }
            break;
        case 0xA0: fluid_synth_key_pressure(synth, channel, m.data1, m.data2); break;
        case 0xB0: fluid_synth_cc(synth, channel, m.data1, m.data2); break;
        case 0xC0:
            fluid_synth_program_change(synth, channel, m.data1);
            heldPreset_[channel].store(m.preset, std::memory_order_release);
            break;
        case 0xD0: fluid_synth_channel_pressure(synth, channel, m.data1); break;
        case 0xE0: fluid_synth_pitch_bend(synth, channel, m.data1 | (m.data2 << 7)); break;
        default:
            if (m.status == 0xFF) {  // system reset: finished over the next two slices
                stopSounds();
                resetsPending_ = 2;
            }
            break;
    }
}

bool GmSynth::sendsToChorus(const std::vector<Note>& notes) {
    if (!synth_) return false;
    fluid_synth_t* synth = synth_.get();
    // The reverb off, the effects apart from the dry sound: whatever comes out of them is the
    // chorus. A note is listened to until it has sounded for a while (an instrument may start
    // with a delay); one that stays silent for a second cannot be told about, and counts.
    fluid_synth_reverb_on(synth, -1, 0);
    fluid_synth_chorus_on(synth, -1, 1);
    constexpr int kBlock = 64;
    const int heardEnough = sampleRate_ / 10, longest = sampleRate_;
    float dry[2][kBlock], fx[4][kBlock];
    bool sends = false;
    for (const Note& note : notes) {
        fluid_synth_program_change(synth, 0, note.program & 0x7F);
        fluid_synth_noteon(synth, 0, note.key & 0x7F, std::clamp(note.velocity, 1, 127));
        int heard = 0, done = 0;
        for (; done < longest && heard < heardEnough && !sends; done += kBlock) {
            float* out[2] = {dry[0], dry[1]};
            float* effects[4] = {fx[0], fx[1], fx[2], fx[3]};
            std::fill_n(&dry[0][0], 2 * kBlock, 0.0f);
            std::fill_n(&fx[0][0], 4 * kBlock, 0.0f);
            fluid_synth_process(synth, kBlock, 4, effects, 2, out);
            sends = std::any_of(&fx[0][0], &fx[0][0] + 4 * kBlock, [](float v) { return v != 0.0f; });
            if (heard > 0 || std::any_of(&dry[0][0], &dry[0][0] + 2 * kBlock, [](float v) { return std::fabs(v) > kInaudible; })) {
                heard += kBlock;
            }
        }
        if (heard < heardEnough) sends = true;
        fluid_synth_all_sounds_off(synth, 0);
        if (sends) break;
    }
    fluid_synth_write_float(synth, kBlock, bufferLeft_, 0, 1, bufferRight_, 0, 1);
    fluid_synth_reverb_on(synth, -1, 1);
    return sends;
}

void GmSynth::setChorusOn(bool on) {
    if (synth_) fluid_synth_chorus_on(synth_.get(), -1, on ? 1 : 0);
}

void GmSynth::render(float* left, float* right, int frames) noexcept { renderAt(left, right, frames, SliceTime{}); }

void GmSynth::renderAt(float* left, float* right, int frames, const SliceTime& time) noexcept {
    for (int done = 0; done < frames; done += kBlockFrames) {
        renderChunk(left + done, right + done, std::min(kBlockFrames, frames - done),
                    SliceTime{time.frame + done, time.clock});
    }
}

// One slice: 64 frames live, up to kBlockFrames for a render to a file. Messages are applied in
// order, each at its own frame: a scheduled one at the frame its time maps to (FluidSynth renders up to it first), one sent at
// once where the slice has got to. FluidSynth itself starts what a message sets off at its next
// block of 64 frames, so a note sounds within 64 frames of its frame.
void GmSynth::renderChunk(float* left, float* right, int frames, const SliceTime& time) noexcept {
    if (!synth_) return;
    RealtimeThreadScope realtime;
    // The worker's turn: fade out over this slice, then sit out until it is done; fade back in.
    float rampFrom = 1.0f, rampTo = 1.0f;
    if (workerWants_.load()) {
        if (aside_) return;
        rampTo = 0.0f;
    } else if (aside_) {
        aside_ = false;
        audioAside_.store(false, std::memory_order_relaxed);
        rampFrom = 0.0f;
    }
    if (!enterApi()) {  // the worker went ahead without the fade: nothing of FluidSynth this slice
        aside_ = true;
        return;
    }
    const std::uint32_t done = doneTicket_.load(std::memory_order_acquire);
    // A reset chooses the drum kit on channel 10; here it would be read from disk on this
    // thread, so the reset waits for the worker to have read it (messages wait behind it).
    const std::uint32_t kit = drumKitTicket_.load(std::memory_order_acquire);
    const bool drumKitIn = kit == 0 || done >= kit;
    if (resetsPending_ > 0) {
        if (drumKitIn) {  // else sounds are off already, and the reset follows once the kit is in
            resetChannels();
            if (--resetsPending_ == 0 && silencing_) {
                silencing_ = false;
                muted_ = true;
                silenced_.store(true, std::memory_order_release);
            }
        }
    } else if (fadingOut_ && outGain_ <= 0.0f) {
        stopSounds();
        fadingOut_ = false;
        silencing_ = true;
        resetsPending_ = 2;
    }
    // Long after the last voice and the reverb's tail, FluidSynth would only compute silence
    // (its effects alone cost more than 1 % of a core): it is not asked to until a message comes.
    int rendered = 0;
    bool wrote = false;
    const auto renderTo = [&](int end) {
        if (end <= rendered) return;
        if (quietFrames_ < kIdleSeconds * sampleRate_ || !pauseInSilence_) {
            fluid_synth_write_float(synth_.get(), end - rendered, bufferLeft_, rendered, 1, bufferRight_, rendered, 1);
            wrote = true;
        } else {
            std::fill(bufferLeft_ + rendered, bufferLeft_ + end, 0.0f);
            std::fill(bufferRight_ + rendered, bufferRight_ + end, 0.0f);
        }
        rendered = end;
    };
    while (resetsPending_ == 0) {
        const Message* next = queue_.front();
        if (!next || next->ticket > done) break;  // a preset still being read holds up everything
        if (next->scheduled) {
            // Everything behind a message due in a later slice waits with it: the order holds.
            // A stamp on some other clock, far ahead, goes at once rather than holding up the rest.
            std::int64_t at = time.offsetOf(next->ns);
            if (at >= frames && at < kMaxScheduleAheadFrames) break;
            if (at < 0) {  // came after its frame: plays at once
                late_.fetch_add(1, std::memory_order_relaxed);
                at = 0;
            }
            if (at < frames) renderTo(static_cast<int>(at));
        }
        const Message m = *next;
        queue_.pop();
        apply(m);
        appliedSeq_.store(m.seq, std::memory_order_release);
        applied_.fetch_add(1, std::memory_order_release);
        quietFrames_ = 0;
    }
    const int voices = fluid_synth_get_active_voice_count(synth_.get());
    voices_.store(voices, std::memory_order_relaxed);
    if (voices > 0 || resetsPending_ > 0 || fadingOut_) quietFrames_ = 0;
    idle_.store(quietFrames_ >= kIdleSeconds * sampleRate_ && queue_.front() == nullptr, std::memory_order_relaxed);
    renderTo(frames);

    if (wrote) {
        // As it stands at the slice's end, whatever length the slices are.
        voices_.store(fluid_synth_get_active_voice_count(synth_.get()), std::memory_order_relaxed);
        float loudest = 0.0f;
        for (int i = 0; i < frames; ++i) loudest = std::max({loudest, std::fabs(bufferLeft_[i]), std::fabs(bufferRight_[i])});
        quietFrames_ = loudest < kInaudible ? quietFrames_ + frames : 0;
        if (!muted_) {
            const float step = static_cast<float>(1.0 / (kFadeSeconds * sampleRate_));
            for (int i = 0; i < frames; ++i) {
                if (fadingOut_) outGain_ = std::max(0.0f, outGain_ - step);
                const float ramp = rampFrom + (rampTo - rampFrom) * float(i + 1) / float(frames);
                left[i] += bufferLeft_[i] * outGain_ * ramp;
                right[i] += bufferRight_[i] * outGain_ * ramp;
            }
        }
    }
    leaveApi();
    if (rampTo == 0.0f) {
        aside_ = true;
        audioAside_.store(true, std::memory_order_release);
    }
}

}  // namespace platform
