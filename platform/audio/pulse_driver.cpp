// The PulseAudio stream, on libpulse's asynchronous API.
//
// Why not RtAudio here: RtAudio's PulseAudio backend blocks a thread of its own in
// pa_simple_write and hands the server only a whole-buffer size, so the server keeps the buffer
// fuller than asked (a quarter-buffer request size) and wakes two threads for every piece. This
// stream renders straight into the server's memory from the write request, on libpulse's own
// thread, with the target length and the request size stated (docs/PERFORMANCE.md).
#include "platform/audio/audio_driver.h"

#ifndef MUYECHAN_HAVE_PULSE
namespace platform {
std::unique_ptr<AudioDriver> openPulseDriver(const AudioDriverConfig&, AudioRenderFunction, AudioLostFunction, void*,
                                             QString* why) {
    *why = QStringLiteral("built without libpulse");
    return nullptr;
}
}  // namespace platform
#else

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "platform/audio/log_categories.h"
#include "platform/audio/rt_log.h"

namespace platform {
namespace {

constexpr int kChannels = 2;
constexpr std::size_t kFrameBytes = kChannels * sizeof(float);
constexpr int kMaxChunkFrames = 4096;  // one render call at most; a request for more is split
constexpr auto kConnectTimeout = std::chrono::seconds(3);
constexpr auto kDrainTimeout = std::chrono::milliseconds(500);

struct ProplistDeleter {
    void operator()(pa_proplist* p) const { pa_proplist_free(p); }
};
using ProplistPtr = std::unique_ptr<pa_proplist, ProplistDeleter>;

ProplistPtr streamProperties(const char* mediaName) {
    ProplistPtr props(pa_proplist_new());
    pa_proplist_sets(props.get(), PA_PROP_APPLICATION_NAME, "木叶蝉电子琴");
    pa_proplist_sets(props.get(), PA_PROP_APPLICATION_ID, "muyechan");
    pa_proplist_sets(props.get(), PA_PROP_APPLICATION_ICON_NAME, "muyechan");
    pa_proplist_sets(props.get(), PA_PROP_MEDIA_ROLE, "music");
    if (mediaName) pa_proplist_sets(props.get(), PA_PROP_MEDIA_NAME, mediaName);
    return props;
}

class PulseDriver final : public AudioDriver {
public:
    PulseDriver(AudioRenderFunction render, AudioLostFunction lost, void* user)
        : render_(render), lost_(lost), user_(user) {
        backend_ = AudioBackend::PulseAudio;
    }
    ~PulseDriver() override {
        stop();
        if (!mainloop_) return;
        pa_threaded_mainloop_lock(mainloop_);
        closing_ = true;
        for (pa_stream** s : {&playback_, &record_}) {
            if (!*s) continue;
            pa_stream_set_state_callback(*s, nullptr, nullptr);
            pa_stream_set_write_callback(*s, nullptr, nullptr);
            pa_stream_set_read_callback(*s, nullptr, nullptr);
            pa_stream_set_underflow_callback(*s, nullptr, nullptr);
            pa_stream_disconnect(*s);
            pa_stream_unref(*s);
            *s = nullptr;
        }
        if (context_) {
            pa_context_set_state_callback(context_, nullptr, nullptr);
            pa_context_disconnect(context_);
            pa_context_unref(context_);
            context_ = nullptr;
        }
        pa_threaded_mainloop_unlock(mainloop_);
        pa_threaded_mainloop_stop(mainloop_);  // joins libpulse's thread: the driver's thread
        pa_threaded_mainloop_free(mainloop_);
    }

    bool open(const AudioDriverConfig& config, QString* why);

    void stop() override {
        if (!mainloop_ || stopped_) return;
        stopped_ = true;
        pa_threaded_mainloop_lock(mainloop_);
        // What is queued (the end of the engine's fade) plays out; nothing new is rendered.
        pa_operation* drain = nullptr;
        if (playback_ && pa_stream_get_state(playback_) == PA_STREAM_READY && !paused_.load()) {
            drain = pa_stream_drain(playback_, nullptr, nullptr);
        }
        stopping_.store(true);
        if (drain) {
            waitLocked([&] { return pa_operation_get_state(drain) != PA_OPERATION_RUNNING; }, kDrainTimeout);
            pa_operation_unref(drain);
        }
        if (playback_) unref(pa_stream_cork(playback_, 1, nullptr, nullptr));
        if (record_) unref(pa_stream_cork(record_, 1, nullptr, nullptr));
        pa_threaded_mainloop_unlock(mainloop_);
    }

    // Corks the streams and drops what is queued: the server stops asking for data and the
    // client thread sleeps. Requests that arrive meanwhile are left unanswered.
    void pause() override {
        if (!mainloop_ || stopped_) return;
        pa_threaded_mainloop_lock(mainloop_);
        paused_.store(true);
        if (playback_) {
            unref(pa_stream_cork(playback_, 1, nullptr, nullptr));
            unref(pa_stream_flush(playback_, nullptr, nullptr));
        }
        if (record_) unref(pa_stream_cork(record_, 1, nullptr, nullptr));
        pa_threaded_mainloop_unlock(mainloop_);
    }

    bool resumesAtOnce() const override { return true; }

    // Uncorks and, once the server has taken that, answers what it asked for while corked.
    void resume() override {
        if (!mainloop_ || stopped_) return;
        pa_threaded_mainloop_lock(mainloop_);
        paused_.store(false);
        inputFrames_ = 0;  // the microphone's backlog from before the pause is stale
        dryRuns_ = 0;      // a resumed stream starts from empty: that is not running dry
        if (record_) {
            unref(pa_stream_flush(record_, nullptr, nullptr));
            unref(pa_stream_cork(record_, 0, nullptr, nullptr));
        }
        if (playback_) unref(pa_stream_cork(playback_, 0, &PulseDriver::onUncorked, this));
        pa_threaded_mainloop_unlock(mainloop_);
    }

private:
    static void unref(pa_operation* op) {
        if (op) pa_operation_unref(op);
    }

    // With the main loop locked: waits (releasing the lock meanwhile) until done() or timeout.
    template <class Done>
    bool waitLocked(Done done, std::chrono::milliseconds timeout) {
        const auto until = std::chrono::steady_clock::now() + timeout;
        while (!done()) {
            if (std::chrono::steady_clock::now() >= until) return false;
            if (giveUp_ && giveUp_->load()) return false;
            pa_threaded_mainloop_unlock(mainloop_);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            pa_threaded_mainloop_lock(mainloop_);
        }
        return true;
    }

    bool waitForStream(pa_stream* s, QString* why);
    bool openPlayback(const AudioDriverConfig& config, QString* why);
    bool openRecord(const AudioDriverConfig& config, QString* why);
    QString describe(pa_stream* s, bool source);

    // --- libpulse's thread ---
    static void onContextState(pa_context* c, void* self) {
        auto* d = static_cast<PulseDriver*>(self);
        const pa_context_state_t state = pa_context_get_state(c);
        if (!PA_CONTEXT_IS_GOOD(state)) d->streamEnded("the connection to the sound server ended");
        pa_threaded_mainloop_signal(d->mainloop_, 0);
    }
    static void onStreamState(pa_stream* s, void* self) {
        auto* d = static_cast<PulseDriver*>(self);
        if (!PA_STREAM_IS_GOOD(pa_stream_get_state(s))) d->streamEnded("a stream to the sound server ended");
        pa_threaded_mainloop_signal(d->mainloop_, 0);
    }
    void streamEnded(const char* what) noexcept {
        if (!ready_ || closing_ || lostReported_) return;  // during open, open() reports it
        lostReported_ = true;
        rtLog(RtLogCategory::Audio, RtLogLevel::Warning, what);
        if (lost_) lost_(user_);
    }
    static void onUncorked(pa_stream* s, int, void* self) {
        auto* d = static_cast<PulseDriver*>(self);
        d->fill(s, pa_stream_writable_size(s));
    }
    static void onWrite(pa_stream* s, std::size_t bytes, void* self) { static_cast<PulseDriver*>(self)->fill(s, bytes); }
    static void onUnderflow(pa_stream* s, void* self) { static_cast<PulseDriver*>(self)->ranDry(s); }
    void ranDry(pa_stream* s) noexcept;
    static void onRead(pa_stream* s, std::size_t, void* self) { static_cast<PulseDriver*>(self)->collect(s); }

    void fill(pa_stream* s, std::size_t bytes) noexcept;
    void collect(pa_stream* s) noexcept;
    const float* takeInput(int frames) noexcept;

    AudioRenderFunction render_;
    AudioLostFunction lost_;
    void* user_;
    const std::atomic<bool>* giveUp_ = nullptr;  // while opening

    pa_threaded_mainloop* mainloop_ = nullptr;
    pa_context* context_ = nullptr;
    pa_stream* playback_ = nullptr;
    pa_stream* record_ = nullptr;
    bool stopped_ = false;                // ordinary threads
    std::atomic<bool> paused_{false};     // written with the main loop locked
    std::atomic<bool> stopping_{false};
    bool ready_ = false;                  // main loop locked
    bool closing_ = false;
    bool lostReported_ = false;

    // libpulse's thread only (its callbacks run there), or with the main loop locked.
    bool priorityRaised_ = false;
    std::uint32_t requestBytes_ = 0;      // what we ask the server for at a time
    std::uint32_t longestRequestBytes_ = 0;
    std::uint32_t targetRequests_ = 2;
    static constexpr int kDryRuns = 4;    // this many stalls within kDryWithinNs: ask for more
    static constexpr std::int64_t kDryWithinNs = 10'000'000'000;
    static constexpr std::int64_t kSameStallNs = 100'000'000;
    std::int64_t dryAt_[kDryRuns] = {};
    int dryRuns_ = 0;
    std::vector<float> input_;            // captured frames waiting for the next render, a ring
    std::size_t inputStart_ = 0, inputFrames_ = 0, inputCapacity_ = 0;
    std::vector<float> inputChunk_;       // what one render call gets
};

// Renders what the server asked for straight into its memory, in calls of at most
// kMaxChunkFrames. No allocation: pa_stream_begin_write hands out a block of the shared pool.
void PulseDriver::fill(pa_stream* s, std::size_t bytes) noexcept {
    if (paused_.load(std::memory_order_relaxed) || stopping_.load(std::memory_order_relaxed)) return;
    // The stream's clock: when the server's request reached us (the engine smooths the jitter).
    const std::int64_t asked = monotonicNs();
    if (!priorityRaised_) {
        priorityRaised_ = true;
        raiseToRealtime();
    }
    bytes -= bytes % kFrameBytes;
    while (bytes > 0) {
        std::size_t n = std::min(bytes, kMaxChunkFrames * kFrameBytes);
        void* data = nullptr;
        if (pa_stream_begin_write(s, &data, &n) < 0 || !data) return;
        n = std::min(n, bytes);
        n -= n % kFrameBytes;
        if (n == 0) {
            pa_stream_cancel_write(s);
            return;
        }
        const int frames = static_cast<int>(n / kFrameBytes);
        const float* in = record_ ? takeInput(frames) : nullptr;
        render_(user_, static_cast<float*>(data), in, in ? inputChannels_ : 0, frames, sampleRate_, asked);
        if (pa_stream_write(s, data, n, nullptr, 0, PA_SEEK_RELATIVE) < 0) return;
        bytes -= n;
    }
}

// The server ran out of our frames and played silence. Now and then that is a callback the
// machine woke late; again and again within seconds, the machine is too busy for requests this
// short, so the stream asks for requests twice as long (and a target to match), as a sound server
// raises a card's latency after it underruns. The engine sees the longer renders and moves its lead.
void PulseDriver::ranDry(pa_stream* s) noexcept {
    if (paused_.load(std::memory_order_relaxed) || stopping_.load(std::memory_order_relaxed)) return;
    const std::int64_t now = monotonicNs();
    // One stall of the machine leaves the stream dry several times over while it refills: once.
    if (dryRuns_ > 0 && now - dryAt_[(dryRuns_ - 1) % kDryRuns] < kSameStallNs) return;
    dryAt_[dryRuns_ % kDryRuns] = now;
    ++dryRuns_;
    // dryAt_[dryRuns_ % kDryRuns] is now the stall kDryRuns - 1 before this one.
    if (dryRuns_ < kDryRuns || now - dryAt_[dryRuns_ % kDryRuns] > kDryWithinNs || requestBytes_ * 2 > longestRequestBytes_) return;
    requestBytes_ *= 2;
    dryRuns_ = 0;
    pa_buffer_attr attr{};
    attr.maxlength = static_cast<std::uint32_t>(-1);
    attr.tlength = requestBytes_ * targetRequests_;
    attr.prebuf = static_cast<std::uint32_t>(-1);
    attr.minreq = requestBytes_;
    attr.fragsize = static_cast<std::uint32_t>(-1);
    unref(pa_stream_set_buffer_attr(s, &attr, nullptr, nullptr));
    rtLog(RtLogCategory::Audio, RtLogLevel::Debug, "the stream ran dry again and again: asking for requests twice as long");
}

// The microphone's frames go into a ring that the next render reads; when the ring is full the
// oldest frames give way (the renders stopped, or the two clocks drifted apart).
void PulseDriver::collect(pa_stream* s) noexcept {
    while (pa_stream_readable_size(s) > 0) {
        const void* data = nullptr;
        std::size_t bytes = 0;
        if (pa_stream_peek(s, &data, &bytes) < 0 || bytes == 0) return;
        const std::size_t frames = bytes / kFrameBytes;
        const float* src = static_cast<const float*>(data);  // null for a hole: silence
        for (std::size_t i = 0; i < frames; ++i) {
            if (inputFrames_ == inputCapacity_) {
                inputStart_ = (inputStart_ + 1) % inputCapacity_;
                --inputFrames_;
            }
            const std::size_t at = (inputStart_ + inputFrames_) % inputCapacity_;
            input_[2 * at] = src ? src[2 * i] : 0.0f;
            input_[2 * at + 1] = src ? src[2 * i + 1] : 0.0f;
            ++inputFrames_;
        }
        pa_stream_drop(s);
    }
}

const float* PulseDriver::takeInput(int frames) noexcept {
    const std::size_t wanted = static_cast<std::size_t>(frames);
    const std::size_t have = std::min(wanted, inputFrames_);
    for (std::size_t i = 0; i < have; ++i) {
        const std::size_t at = (inputStart_ + i) % inputCapacity_;
        inputChunk_[2 * i] = input_[2 * at];
        inputChunk_[2 * i + 1] = input_[2 * at + 1];
    }
    std::fill(inputChunk_.begin() + static_cast<std::ptrdiff_t>(2 * have),
              inputChunk_.begin() + static_cast<std::ptrdiff_t>(2 * wanted), 0.0f);
    inputStart_ = (inputStart_ + have) % inputCapacity_;
    inputFrames_ -= have;
    return inputChunk_.data();
}

bool PulseDriver::waitForStream(pa_stream* s, QString* why) {
    const bool ok = waitLocked(
        [&] {
            const pa_stream_state_t state = pa_stream_get_state(s);
            return state == PA_STREAM_READY || !PA_STREAM_IS_GOOD(state);
        },
        std::chrono::duration_cast<std::chrono::milliseconds>(kConnectTimeout));
    if (ok && pa_stream_get_state(s) == PA_STREAM_READY) return true;
    *why = ok ? QString::fromUtf8(pa_strerror(pa_context_errno(context_))) : QStringLiteral("the server did not answer");
    return false;
}

// The device's description ("Built-in Audio Analog Stereo", "Monitor of …"), else its name.
QString PulseDriver::describe(pa_stream* s, bool source) {
    const char* name = pa_stream_get_device_name(s);
    if (!name) return {};
    struct Found {
        QString description;
        bool done = false;
    } found;
    auto take = [](pa_context*, const auto* info, int eol, void* f) {
        auto* r = static_cast<Found*>(f);
        if (eol) r->done = true;
        else if (info && info->description) r->description = QString::fromUtf8(info->description);
    };
    const pa_sink_info_cb_t sinkInfo = take;
    const pa_source_info_cb_t sourceInfo = take;
    pa_operation* op = source ? pa_context_get_source_info_by_name(context_, name, sourceInfo, &found)
                              : pa_context_get_sink_info_by_name(context_, name, sinkInfo, &found);
    if (op) {
        const bool done = waitLocked([&] { return pa_operation_get_state(op) != PA_OPERATION_RUNNING; },
                                     std::chrono::milliseconds(1000));
        if (!done) pa_operation_cancel(op);
        pa_operation_unref(op);
    }
    return found.description.isEmpty() ? QString::fromUtf8(name) : found.description;
}

bool PulseDriver::openPlayback(const AudioDriverConfig& config, QString* why) {
    const pa_sample_spec spec{PA_SAMPLE_FLOAT32NE, static_cast<std::uint32_t>(config.sampleRate), kChannels};
    // The server converts to this rate: it holds from the first write request on.
    sampleRate_ = config.sampleRate;
    pa_channel_map map;
    pa_channel_map_init_stereo(&map);
    ProplistPtr props = streamProperties("演奏");
    playback_ = pa_stream_new_with_proplist(context_, "playback", &spec, &map, props.get());
    if (!playback_) {
        *why = QString::fromUtf8(pa_strerror(pa_context_errno(context_)));
        return false;
    }
    const std::uint32_t period = static_cast<std::uint32_t>(config.periodFrames * kFrameBytes);
    pa_buffer_attr attr{};
    attr.maxlength = static_cast<std::uint32_t>(-1);
    attr.tlength = period * static_cast<std::uint32_t>(std::max(2, config.buffers));
    attr.prebuf = static_cast<std::uint32_t>(-1);  // start once the target is written
    attr.minreq = period;
    attr.fragsize = static_cast<std::uint32_t>(-1);
    pa_stream_set_state_callback(playback_, &PulseDriver::onStreamState, this);
    pa_stream_set_write_callback(playback_, &PulseDriver::onWrite, this);
    // The target is the whole latency: the server splits it between its own buffer and ours.
    const auto flags = PA_STREAM_ADJUST_LATENCY;
    if (pa_stream_connect_playback(playback_, nullptr, &attr, flags, nullptr, nullptr) < 0) {
        *why = QString::fromUtf8(pa_strerror(pa_context_errno(context_)));
        return false;
    }
    pa_stream_set_underflow_callback(playback_, &PulseDriver::onUnderflow, this);
    requestBytes_ = period;
    targetRequests_ = static_cast<std::uint32_t>(std::max(2, config.buffers));
    longestRequestBytes_ = static_cast<std::uint32_t>(std::max(config.periodFrames, config.longestPeriodFrames) * kFrameBytes);
    if (!waitForStream(playback_, why)) return false;
    const pa_buffer_attr* got = pa_stream_get_buffer_attr(playback_);
    if (got && got->minreq > requestBytes_) requestBytes_ = got->minreq;  // a server that grants no less (PipeWire's)
    periodFrames_ = got ? static_cast<int>(got->minreq / kFrameBytes) : config.periodFrames;
    // The server adds its own latency to the target (the floor is two requests and its buffer).
    buffers_ = got && got->minreq ? static_cast<int>((got->tlength + got->minreq / 2) / got->minreq) : config.buffers;
    outputName_ = describe(playback_, false);
    return true;
}

bool PulseDriver::openRecord(const AudioDriverConfig& config, QString* why) {
    const pa_sample_spec spec{PA_SAMPLE_FLOAT32NE, static_cast<std::uint32_t>(sampleRate_), kChannels};
    pa_channel_map map;
    pa_channel_map_init_stereo(&map);
    ProplistPtr props = streamProperties("录音");
    record_ = pa_stream_new_with_proplist(context_, "capture", &spec, &map, props.get());
    if (!record_) {
        *why = QString::fromUtf8(pa_strerror(pa_context_errno(context_)));
        return false;
    }
    pa_buffer_attr attr{};
    attr.maxlength = static_cast<std::uint32_t>(-1);
    attr.fragsize = static_cast<std::uint32_t>(config.periodFrames * kFrameBytes);
    attr.tlength = attr.prebuf = attr.minreq = static_cast<std::uint32_t>(-1);
    // The ring exists before the first frames can arrive (they may while we wait below).
    inputCapacity_ = static_cast<std::size_t>(sampleRate_);  // a second
    input_.assign(inputCapacity_ * kChannels, 0.0f);
    inputChunk_.assign(static_cast<std::size_t>(kMaxChunkFrames) * kChannels, 0.0f);
    inputStart_ = inputFrames_ = 0;
    pa_stream_set_state_callback(record_, &PulseDriver::onStreamState, this);
    pa_stream_set_read_callback(record_, &PulseDriver::onRead, this);
    if (pa_stream_connect_record(record_, nullptr, &attr, PA_STREAM_ADJUST_LATENCY) < 0 ||
        !waitForStream(record_, why)) {
        if (why->isEmpty()) *why = QString::fromUtf8(pa_strerror(pa_context_errno(context_)));
        pa_stream_set_state_callback(record_, nullptr, nullptr);
        pa_stream_set_read_callback(record_, nullptr, nullptr);
        pa_stream_disconnect(record_);
        pa_stream_unref(record_);
        record_ = nullptr;
        return false;
    }
    inputChannels_ = kChannels;
    inputName_ = describe(record_, true);
    return true;
}

bool PulseDriver::open(const AudioDriverConfig& config, QString* why) {
    giveUp_ = config.giveUp;
    mainloop_ = pa_threaded_mainloop_new();
    if (!mainloop_) {
        *why = QStringLiteral("no main loop");
        return false;
    }
    pa_threaded_mainloop_set_name(mainloop_, "muyechan-audio");
    ProplistPtr props = streamProperties(nullptr);
    context_ = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(mainloop_), "木叶蝉电子琴", props.get());
    if (!context_) {
        *why = QStringLiteral("no context");
        return false;
    }
    pa_context_set_state_callback(context_, &PulseDriver::onContextState, this);
    // Never start a server of our own: where none runs, ALSA is asked next.
    if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        *why = QString::fromUtf8(pa_strerror(pa_context_errno(context_)));
        return false;
    }
    pa_threaded_mainloop_lock(mainloop_);
    if (pa_threaded_mainloop_start(mainloop_) < 0) {
        pa_threaded_mainloop_unlock(mainloop_);
        *why = QStringLiteral("the main loop did not start");
        return false;
    }
    const bool answered = waitLocked(
        [&] {
            const pa_context_state_t state = pa_context_get_state(context_);
            return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
        },
        std::chrono::duration_cast<std::chrono::milliseconds>(kConnectTimeout));
    bool ok = false;
    if (!answered) {
        *why = QStringLiteral("the server did not answer");
    } else if (pa_context_get_state(context_) != PA_CONTEXT_READY) {
        *why = QString::fromUtf8(pa_strerror(pa_context_errno(context_)));
    } else if (openPlayback(config, why)) {
        ok = true;
        if (config.input) {
            QString inputWhy;
            if (!openRecord(config, &inputWhy)) {
                qCDebug(lcAudio, "PulseAudio: no capture stream (%s); output only", qPrintable(inputWhy));
            }
        }
        ready_ = true;
    }
    giveUp_ = nullptr;  // stop() drains with waitLocked too, and must not give up
    pa_threaded_mainloop_unlock(mainloop_);
    return ok;
}

}  // namespace

std::unique_ptr<AudioDriver> openPulseDriver(const AudioDriverConfig& config, AudioRenderFunction render,
                                             AudioLostFunction lost, void* user, QString* why) {
    auto driver = std::make_unique<PulseDriver>(render, lost, user);
    if (!driver->open(config, why)) return nullptr;
    return driver;
}

}  // namespace platform

#endif  // MUYECHAN_HAVE_PULSE
