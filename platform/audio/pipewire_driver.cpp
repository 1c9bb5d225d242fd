// The PipeWire stream, on PipeWire's own API.
//
// Why not PipeWire's PulseAudio server: it never grants a request below 256 frames
// (pulse.min.req), so our 128-frame PulseAudio stream is raised to 256 there and a key waits
// twice as long. A pw_stream states its own latency (node.latency) and is rendered from the
// graph's process callback, on PipeWire's real-time data thread, straight into the buffer the
// graph hands out: nothing sits between the engine and the sink but the graph's one quantum.
//
// Threads: the thread loop (named muyechan-audio) runs the connection: state changes, the
// registry, errors. The context's data thread calls process() of both streams, one after the
// other; it is the driver's audio thread.
#include "platform/audio/audio_driver.h"

#ifndef MUYECHAN_HAVE_PIPEWIRE
namespace platform {
std::unique_ptr<AudioDriver> openPipeWireDriver(const AudioDriverConfig&, AudioRenderFunction, AudioLostFunction,
                                                void*, QString* why) {
    *why = QStringLiteral("built without libpipewire");
    return nullptr;
}
}  // namespace platform
#else

#include <pipewire/extensions/metadata.h>
#include <pipewire/pipewire.h>
#include <spa/param/audio/format-utils.h>
#include <spa/utils/json.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio/log_categories.h"
#include "platform/audio/rt_log.h"
#include "platform/audio/spsc_ring.h"

namespace platform {
namespace {

constexpr int kChannels = 2;
constexpr std::size_t kFrameBytes = kChannels * sizeof(float);
constexpr int kMaxChunkFrames = 4096;  // one render call at most; a larger quantum is split
constexpr auto kConnectTimeout = std::chrono::seconds(3);

// Once per process; never undone, since other parts of the process may use the library too.
void initPipeWire() {
    static std::once_flag once;
    std::call_once(once, [] { pw_init(nullptr, nullptr); });
}

// --- RAII for every handle ---
struct ThreadLoopDeleter {
    void operator()(pw_thread_loop* p) const {
        pw_thread_loop_stop(p);  // joins the loop's thread
        pw_thread_loop_destroy(p);
    }
};
struct ContextDeleter {
    void operator()(pw_context* p) const { pw_context_destroy(p); }
};
struct CoreDeleter {
    void operator()(pw_core* p) const { pw_core_disconnect(p); }
};
struct ProxyDeleter {
    template <class T>
    void operator()(T* p) const { pw_proxy_destroy(reinterpret_cast<pw_proxy*>(p)); }
};
struct StreamDeleter {
    void operator()(pw_stream* p) const { pw_stream_destroy(p); }
};
struct PropertiesDeleter {
    void operator()(pw_properties* p) const { pw_properties_free(p); }
};
using ThreadLoopPtr = std::unique_ptr<pw_thread_loop, ThreadLoopDeleter>;
using ContextPtr = std::unique_ptr<pw_context, ContextDeleter>;
using CorePtr = std::unique_ptr<pw_core, CoreDeleter>;
using RegistryPtr = std::unique_ptr<pw_registry, ProxyDeleter>;
using MetadataPtr = std::unique_ptr<pw_metadata, ProxyDeleter>;
using StreamPtr = std::unique_ptr<pw_stream, StreamDeleter>;
using PropertiesPtr = std::unique_ptr<pw_properties, PropertiesDeleter>;

// A listener's hook, removed when it goes (before the object it listens to).
class Hook {
public:
    Hook() { spa_zero(hook_); }
    ~Hook() { remove(); }
    Hook(const Hook&) = delete;
    Hook& operator=(const Hook&) = delete;
    spa_hook* get() {
        remove();
        return &hook_;
    }
    void remove() {
        if (hook_.link.next) spa_hook_remove(&hook_);
        spa_zero(hook_);
    }

private:
    spa_hook hook_;
};

// Holds the thread loop's lock for a scope.
class LoopLock {
public:
    explicit LoopLock(pw_thread_loop* loop) : loop_(loop) { pw_thread_loop_lock(loop_); }
    ~LoopLock() { pw_thread_loop_unlock(loop_); }
    LoopLock(const LoopLock&) = delete;
    LoopLock& operator=(const LoopLock&) = delete;

private:
    pw_thread_loop* loop_;
};

// {"name":"alsa_output.pci-0000_00_1f.3.analog-stereo"} → the name.
std::string nameFromJson(const char* json) {
    if (!json) return {};
    spa_json it[2];
    spa_json_init(&it[0], json, std::strlen(json));
    if (spa_json_enter_object(&it[0], &it[1]) <= 0) return {};
    char key[64];
    while (spa_json_get_string(&it[1], key, sizeof key) > 0) {
        char value[512];
        if (std::strcmp(key, "name") == 0) {
            if (spa_json_get_string(&it[1], value, sizeof value) > 0) return value;
            return {};
        }
        const char* skip;
        if (spa_json_next(&it[1], &skip) <= 0) break;
    }
    return {};
}

PropertiesPtr streamProperties(const char* mediaName, const char* category, int latencyFrames, int rate) {
    PropertiesPtr props(pw_properties_new(PW_KEY_MEDIA_TYPE, "Audio", PW_KEY_MEDIA_CATEGORY, category,
                                          PW_KEY_MEDIA_ROLE, "Music", PW_KEY_MEDIA_NAME, mediaName,
                                          PW_KEY_APP_NAME, "木叶蝉电子琴", PW_KEY_APP_ID, "muyechan",
                                          PW_KEY_APP_ICON_NAME, "muyechan", PW_KEY_NODE_NAME, "muyechan",
                                          PW_KEY_NODE_DESCRIPTION, "木叶蝉电子琴", nullptr));
    pw_properties_setf(props.get(), PW_KEY_NODE_LATENCY, "%d/%d", latencyFrames, rate);
    return props;
}

class PipeWireDriver final : public AudioDriver {
public:
    PipeWireDriver(AudioRenderFunction render, AudioLostFunction lost, void* user)
        : render_(render), lost_(lost), user_(user) {
        backend_ = AudioBackend::PipeWire;
    }
    ~PipeWireDriver() override {
        stop();
        if (!loop_) return;
        {
            LoopLock lock(loop_.get());
            closing_ = true;
            // The streams go first (their data thread stops calling process), then what they hang on.
            playbackHook_.remove();
            captureHook_.remove();
            playback_.reset();
            capture_.reset();
            metadataHook_.remove();
            metadata_.reset();
            registryHook_.remove();
            registry_.reset();
            coreHook_.remove();
            core_.reset();
        }
        pw_thread_loop_stop(loop_.get());  // the loop's thread ends before the context goes
        context_.reset();
        loop_.reset();
    }

    bool open(const AudioDriverConfig& config, QString* why);

    void stop() override {
        if (!ready_ || stopped_) return;
        stopped_ = true;
        // What the graph holds (at most one quantum) plays out; from now on process() writes silence.
        stopping_.store(true);
        if (!paused_.load()) {
            const int quantum = std::max(periodFrames_, 64);
            std::this_thread::sleep_for(std::chrono::microseconds(2'000'000LL * quantum / sampleRate_ + 2000));
        }
        LoopLock lock(loop_.get());
        if (playback_) pw_stream_set_active(playback_.get(), false);
        if (capture_) pw_stream_set_active(capture_.get(), false);
    }

    // The streams go inactive: the graph stops calling process() and the sink may suspend.
    void pause() override {
        if (!loop_ || stopped_) return;
        LoopLock lock(loop_.get());
        paused_.store(true);
        if (playback_) pw_stream_set_active(playback_.get(), false);
        if (capture_) pw_stream_set_active(capture_.get(), false);
    }
    // The next graph cycle calls process() again.
    bool resumesAtOnce() const override { return true; }
    void resume() override {
        if (!loop_ || stopped_) return;
        LoopLock lock(loop_.get());
        flushInput_.store(true);  // the microphone's frames from before the pause are stale
        paused_.store(false);
        if (capture_) pw_stream_set_active(capture_.get(), true);
        if (playback_) pw_stream_set_active(playback_.get(), true);
    }

private:
    struct NodeInfo {
        std::string name, description, mediaClass;
    };

    // With the loop locked: waits (releasing the lock meanwhile) until done() or timeout.
    template <class Done>
    bool waitLocked(Done done, std::chrono::milliseconds timeout) {
        const auto until = std::chrono::steady_clock::now() + timeout;
        while (!done()) {
            if (std::chrono::steady_clock::now() >= until) return false;
            if (giveUp_ && giveUp_->load()) return false;
            pw_thread_loop_unlock(loop_.get());
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            pw_thread_loop_lock(loop_.get());
        }
        return true;
    }
    bool roundTrip();
    bool openStream(StreamPtr& stream, Hook& hook, const pw_stream_events* events, pw_direction direction,
                    const char* mediaName, const char* category, const AudioDriverConfig& config, QString* why);
    QString describe(const std::string& name) const;

    // --- The loop's thread ---
    static void onCoreDone(void* self, std::uint32_t id, int seq) {
        auto* d = static_cast<PipeWireDriver*>(self);
        if (id == PW_ID_CORE) d->doneSeq_ = seq;
    }
    static void onCoreError(void* self, std::uint32_t id, int, int res, const char* message) {
        auto* d = static_cast<PipeWireDriver*>(self);
        if (id == PW_ID_CORE && res == -EPIPE) {
            d->disconnected_ = true;
            d->streamEnded("the connection to PipeWire ended");
        } else {
            rtLog(RtLogCategory::Audio, RtLogLevel::Debug, message ? message : "PipeWire error");
        }
    }
    static void onGlobal(void* self, std::uint32_t id, std::uint32_t, const char* type, std::uint32_t,
                         const spa_dict* props) {
        auto* d = static_cast<PipeWireDriver*>(self);
        if (!props) return;
        if (std::strcmp(type, PW_TYPE_INTERFACE_Node) == 0) {
            auto get = [&](const char* key) {
                const char* v = spa_dict_lookup(props, key);
                return std::string(v ? v : "");
            };
            d->nodes_[id] = {get(PW_KEY_NODE_NAME), get(PW_KEY_NODE_DESCRIPTION), get(PW_KEY_MEDIA_CLASS)};
        } else if (std::strcmp(type, PW_TYPE_INTERFACE_Metadata) == 0 && !d->metadata_) {
            const char* name = spa_dict_lookup(props, PW_KEY_METADATA_NAME);
            if (!name || std::strcmp(name, "default") != 0) return;
            d->metadata_.reset(static_cast<pw_metadata*>(
                pw_registry_bind(d->registry_.get(), id, PW_TYPE_INTERFACE_Metadata, PW_VERSION_METADATA, 0)));
            if (d->metadata_) {
                static const pw_metadata_events events = {PW_VERSION_METADATA_EVENTS, &PipeWireDriver::onMetadata};
                pw_metadata_add_listener(d->metadata_.get(), d->metadataHook_.get(), &events, d);
            }
        }
    }
    static int onMetadata(void* self, std::uint32_t subject, const char* key, const char*, const char* value) {
        auto* d = static_cast<PipeWireDriver*>(self);
        if (subject != PW_ID_CORE || !key) return 0;
        if (std::strcmp(key, "default.audio.sink") == 0) d->defaultSink_ = nameFromJson(value);
        if (std::strcmp(key, "default.audio.source") == 0) d->defaultSource_ = nameFromJson(value);
        return 0;
    }
    static void onStateChanged(void* self, pw_stream_state, pw_stream_state state, const char* error) {
        auto* d = static_cast<PipeWireDriver*>(self);
        if (state == PW_STREAM_STATE_ERROR || state == PW_STREAM_STATE_UNCONNECTED) {
            d->streamEnded(error ? error : "a stream to PipeWire ended");
        }
        pw_thread_loop_signal(d->loop_.get(), false);
    }
    void streamEnded(const char* what) noexcept {
        if (!ready_ || closing_ || lostReported_) return;  // during open, open() reports it
        lostReported_ = true;
        rtLog(RtLogCategory::Audio, RtLogLevel::Warning, what);
        if (lost_) lost_(user_);
    }

    // --- The data thread ---
    static void onPlaybackProcess(void* self) { static_cast<PipeWireDriver*>(self)->fill(); }
    static void onCaptureProcess(void* self) { static_cast<PipeWireDriver*>(self)->collect(); }
    void fill() noexcept;
    void collect() noexcept;

    AudioRenderFunction render_;
    AudioLostFunction lost_;
    void* user_;
    const std::atomic<bool>* giveUp_ = nullptr;  // while opening

    // Taken down in reverse order of declaration, the context before the loop it runs on.
    ThreadLoopPtr loop_;
    ContextPtr context_;
    CorePtr core_;
    Hook coreHook_;
    RegistryPtr registry_;
    Hook registryHook_;
    MetadataPtr metadata_;
    Hook metadataHook_;
    StreamPtr playback_;
    Hook playbackHook_;
    StreamPtr capture_;
    Hook captureHook_;

    // The loop's thread, or an ordinary one with the loop locked.
    int doneSeq_ = -1;
    std::map<std::uint32_t, NodeInfo> nodes_;
    std::string defaultSink_, defaultSource_;
    bool ready_ = false;
    bool closing_ = false;
    bool lostReported_ = false;
    bool disconnected_ = false;
    bool stopped_ = false;  // ordinary threads

    std::atomic<bool> paused_{false};
    std::atomic<bool> stopping_{false};
    std::atomic<bool> flushInput_{false};
    std::atomic<int> quantum_{0};  // frames of the last process() call

    // The data thread only (both process callbacks run there), apart from the ring's two sides.
    bool priorityRaised_ = false;
    std::unique_ptr<SpscRing<float>> input_;  // captured frames waiting for the next render
    std::vector<float> inputChunk_;           // what one render call gets
};

// Renders one quantum straight into the graph's buffer, in calls of at most kMaxChunkFrames.
void PipeWireDriver::fill() noexcept {
    // The stream's clock: when the graph's request reached us (the engine smooths the jitter).
    const std::int64_t asked = monotonicNs();
    pw_buffer* b = pw_stream_dequeue_buffer(playback_.get());
    if (!b) return;
    spa_data& d = b->buffer->datas[0];
    if (!d.data) {
        pw_stream_queue_buffer(playback_.get(), b);
        return;
    }
    std::uint32_t frames = d.maxsize / kFrameBytes;
    if (b->requested) frames = std::min<std::uint32_t>(frames, static_cast<std::uint32_t>(b->requested));
    float* out = static_cast<float*>(d.data);
    if (stopping_.load(std::memory_order_relaxed)) {
        std::memset(out, 0, frames * kFrameBytes);
    } else {
        if (!priorityRaised_) {
            priorityRaised_ = true;
            raiseToRealtime();
        }
        quantum_.store(static_cast<int>(frames), std::memory_order_relaxed);
        if (input_ && flushInput_.exchange(false, std::memory_order_relaxed)) input_->discardAll();
        for (std::uint32_t done = 0; done < frames;) {
            const int n = static_cast<int>(std::min<std::uint32_t>(frames - done, kMaxChunkFrames));
            const float* in = nullptr;
            if (input_) {
                const std::size_t wanted = static_cast<std::size_t>(n) * kChannels;
                // More than a few quanta behind (the clocks drifted): the oldest frames give way.
                const std::size_t keep = wanted + static_cast<std::size_t>(4 * frames * kChannels);
                if (input_->readAvailable() > keep) input_->skip(input_->readAvailable() - keep);
                const std::size_t got = input_->read(inputChunk_.data(), wanted);
                std::fill(inputChunk_.begin() + static_cast<std::ptrdiff_t>(got),
                          inputChunk_.begin() + static_cast<std::ptrdiff_t>(wanted), 0.0f);
                in = inputChunk_.data();
            }
            render_(user_, out + std::size_t(done) * kChannels, in, in ? inputChannels_ : 0, n, sampleRate_, asked);
            done += static_cast<std::uint32_t>(n);
        }
    }
    d.chunk->offset = 0;
    d.chunk->stride = kFrameBytes;
    d.chunk->size = frames * kFrameBytes;
    pw_stream_queue_buffer(playback_.get(), b);
}

// The microphone's frames go into a ring the next render reads; when it is full the newest
// frames are dropped (fill() keeps it from filling while it runs).
void PipeWireDriver::collect() noexcept {
    pw_buffer* b = pw_stream_dequeue_buffer(capture_.get());
    if (!b) return;
    const spa_data& d = b->buffer->datas[0];
    if (d.data && d.chunk) {
        const std::uint32_t offset = std::min(d.chunk->offset, d.maxsize);
        const std::uint32_t size = std::min(d.chunk->size, d.maxsize - offset);
        const float* src = reinterpret_cast<const float*>(static_cast<const char*>(d.data) + offset);
        input_->write(src, (size / kFrameBytes) * kChannels);
    }
    pw_stream_queue_buffer(capture_.get(), b);
}

// With the loop locked: everything the server had to say so far has arrived.
bool PipeWireDriver::roundTrip() {
    const int seq = pw_core_sync(core_.get(), PW_ID_CORE, 0);
    return waitLocked([&] { return doneSeq_ == seq || disconnected_; },
                      std::chrono::duration_cast<std::chrono::milliseconds>(kConnectTimeout)) &&
           !disconnected_;
}

QString PipeWireDriver::describe(const std::string& name) const {
    for (const auto& [id, node] : nodes_) {
        if (node.name == name) return QString::fromStdString(node.description.empty() ? node.name : node.description);
    }
    return QString::fromStdString(name);
}

bool PipeWireDriver::openStream(StreamPtr& stream, Hook& hook, const pw_stream_events* events,
                                pw_direction direction, const char* mediaName, const char* category,
                                const AudioDriverConfig& config, QString* why) {
    PropertiesPtr props = streamProperties(mediaName, category, config.periodFrames, config.sampleRate);
    stream.reset(pw_stream_new(core_.get(), mediaName, props.release()));  // the stream takes the properties
    if (!stream) {
        *why = QStringLiteral("no stream: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    pw_stream_add_listener(stream.get(), hook.get(), events, this);

    spa_audio_info_raw info{};
    info.format = SPA_AUDIO_FORMAT_F32;
    info.rate = static_cast<std::uint32_t>(config.sampleRate);
    info.channels = kChannels;
    info.position[0] = SPA_AUDIO_CHANNEL_FL;
    info.position[1] = SPA_AUDIO_CHANNEL_FR;
    std::uint8_t buffer[1024];
    spa_pod_builder builder{};
    spa_pod_builder_init(&builder, buffer, sizeof buffer);
    const spa_pod* params[1] = {spa_format_audio_raw_build(&builder, SPA_PARAM_EnumFormat, &info)};
    const auto flags = static_cast<pw_stream_flags>(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS |
                                                    PW_STREAM_FLAG_RT_PROCESS);
    if (pw_stream_connect(stream.get(), direction, PW_ID_ANY, flags, params, 1) < 0) {
        *why = QStringLiteral("the stream did not connect");
        return false;
    }
    // Linked and running once the session manager has put it beside its device.
    const bool ok = waitLocked(
        [&] {
            const pw_stream_state state = pw_stream_get_state(stream.get(), nullptr);
            return state == PW_STREAM_STATE_STREAMING || state == PW_STREAM_STATE_ERROR ||
                   state == PW_STREAM_STATE_UNCONNECTED || disconnected_;
        },
        std::chrono::duration_cast<std::chrono::milliseconds>(kConnectTimeout));
    const char* error = nullptr;
    if (ok && pw_stream_get_state(stream.get(), &error) == PW_STREAM_STATE_STREAMING) return true;
    *why = !ok ? QStringLiteral("the stream was not linked to a device")
               : QString::fromUtf8(error ? error : "the stream ended");
    return false;
}

bool PipeWireDriver::open(const AudioDriverConfig& config, QString* why) {
    giveUp_ = config.giveUp;
    sampleRate_ = config.sampleRate;  // PipeWire converts to the graph's rate
    initPipeWire();
    loop_.reset(pw_thread_loop_new("muyechan-audio", nullptr));
    if (!loop_) {
        *why = QStringLiteral("no thread loop");
        return false;
    }
    // client-rt.conf: the data thread asks for real-time scheduling the way PipeWire's own
    // clients do.
    context_.reset(pw_context_new(pw_thread_loop_get_loop(loop_.get()),
                                  pw_properties_new(PW_KEY_CONFIG_NAME, "client-rt.conf", nullptr), 0));
    if (!context_) {
        *why = QStringLiteral("no context");
        return false;
    }
    if (pw_thread_loop_start(loop_.get()) < 0) {
        *why = QStringLiteral("the thread loop did not start");
        return false;
    }
    LoopLock lock(loop_.get());
    // Connects to a running daemon only: where none answers, PulseAudio is asked next.
    core_.reset(pw_context_connect(context_.get(),
                                   pw_properties_new(PW_KEY_APP_NAME, "木叶蝉电子琴", nullptr), 0));
    if (!core_) {
        *why = QStringLiteral("no PipeWire daemon answered (%1)").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    static const pw_core_events coreEvents = [] {
        pw_core_events e{};
        e.version = PW_VERSION_CORE_EVENTS;
        e.done = &PipeWireDriver::onCoreDone;
        e.error = &PipeWireDriver::onCoreError;
        return e;
    }();
    pw_core_add_listener(core_.get(), coreHook_.get(), &coreEvents, this);
    registry_.reset(pw_core_get_registry(core_.get(), PW_VERSION_REGISTRY, 0));
    static const pw_registry_events registryEvents = [] {
        pw_registry_events e{};
        e.version = PW_VERSION_REGISTRY_EVENTS;
        e.global = &PipeWireDriver::onGlobal;
        return e;
    }();
    pw_registry_add_listener(registry_.get(), registryHook_.get(), &registryEvents, this);
    // The first round trip lists the objects, the second the default devices' names.
    if (!roundTrip() || !roundTrip()) {
        *why = QStringLiteral("the PipeWire daemon did not answer");
        return false;
    }
    if (defaultSink_.empty()) {
        *why = QStringLiteral("no output device");
        return false;
    }

    static const pw_stream_events playbackEvents = [] {
        pw_stream_events e{};
        e.version = PW_VERSION_STREAM_EVENTS;
        e.state_changed = &PipeWireDriver::onStateChanged;
        e.process = &PipeWireDriver::onPlaybackProcess;
        return e;
    }();
    static const pw_stream_events captureEvents = [] {
        pw_stream_events e{};
        e.version = PW_VERSION_STREAM_EVENTS;
        e.state_changed = &PipeWireDriver::onStateChanged;
        e.process = &PipeWireDriver::onCaptureProcess;
        return e;
    }();
    // The capture side exists before the playback stream starts reading from it.
    if (config.input) {
        QString inputWhy = QStringLiteral("no input device");
        if (!defaultSource_.empty()) {
            input_ = std::make_unique<SpscRing<float>>(static_cast<std::size_t>(config.sampleRate) * kChannels);
            inputChunk_.assign(static_cast<std::size_t>(kMaxChunkFrames) * kChannels, 0.0f);
            inputChannels_ = kChannels;
            if (openStream(capture_, captureHook_, &captureEvents, PW_DIRECTION_INPUT, "录音", "Capture", config,
                           &inputWhy)) {
                inputName_ = describe(defaultSource_);
            } else {
                captureHook_.remove();
                capture_.reset();
                input_.reset();
                inputChannels_ = 0;
            }
        }
        if (!capture_) qCDebug(lcAudio, "PipeWire: no capture stream (%s); output only", qPrintable(inputWhy));
    }
    if (!openStream(playback_, playbackHook_, &playbackEvents, PW_DIRECTION_OUTPUT, "演奏", "Playback", config,
                    why)) {
        return false;
    }
    outputName_ = describe(defaultSink_);
    // The quantum the graph settled on (the smallest latency any of its nodes asked for).
    waitLocked([&] { return quantum_.load() > 0; }, std::chrono::milliseconds(200));
    periodFrames_ = quantum_.load() > 0 ? quantum_.load() : config.periodFrames;
    buffers_ = 1;  // the graph renders one quantum ahead of the device; there is no queue of ours
    ready_ = true;
    giveUp_ = nullptr;
    return true;
}

}  // namespace

std::unique_ptr<AudioDriver> openPipeWireDriver(const AudioDriverConfig& config, AudioRenderFunction render,
                                                AudioLostFunction lost, void* user, QString* why) {
    auto driver = std::make_unique<PipeWireDriver>(render, lost, user);
    if (!driver->open(config, why)) return nullptr;
    return driver;
}

}  // namespace platform

#endif  // MUYECHAN_HAVE_PIPEWIRE
