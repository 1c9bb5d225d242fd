#include "platform/audio/audio_driver.h"

#include <QDir>
#include <RtAudio.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/audio/log_categories.h"
#include "platform/jack_probe.h"
#include "platform/audio/rt_log.h"

namespace platform {

namespace {

// Whether a unix socket at `path` accepts a connection.
bool socketAnswers(const QByteArray& path) {
    sockaddr_un address{};
    if (path.isEmpty() || std::size_t(path.size()) >= sizeof(address.sun_path)) return false;
    address.sun_family = AF_UNIX;
    std::copy(path.begin(), path.end(), address.sun_path);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const bool answers = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
    ::close(fd);
    return answers;
}

QByteArray runtimeFolder() { return qgetenv("XDG_RUNTIME_DIR"); }

}  // namespace

bool audioServerAnswers(AudioBackend backend) {
    switch (backend) {
        case AudioBackend::PipeWire: {
            QByteArray folder = qgetenv("PIPEWIRE_RUNTIME_DIR");
            if (folder.isEmpty()) folder = runtimeFolder();
            QByteArray name = qgetenv("PIPEWIRE_REMOTE");
            if (name.isEmpty()) name = "pipewire-0";
            return socketAnswers(name.startsWith('/') ? name : folder + '/' + name);
        }
        case AudioBackend::PulseAudio: {
            QByteArray server = qgetenv("PULSE_SERVER");
            if (server.startsWith("unix:")) return socketAnswers(server.mid(5));
            if (!server.isEmpty()) return true;  // a network server: only a stream can tell
            return socketAnswers(runtimeFolder() + "/pulse/native");
        }
        case AudioBackend::Jack: return jackServerAnswers("muyechan-sound-probe");
        case AudioBackend::Alsa:
            // A playback device of some card.
            return !QDir(QStringLiteral("/dev/snd")).entryList({QStringLiteral("pcmC*p")}, QDir::System).isEmpty();
        case AudioBackend::Null:
        case AudioBackend::Offline: return true;
    }
    return false;
}

QString audioBackendName(AudioBackend backend) {
    switch (backend) {
        case AudioBackend::PipeWire: return QStringLiteral("PipeWire");
        case AudioBackend::PulseAudio: return QStringLiteral("PulseAudio");
        case AudioBackend::Alsa: return QStringLiteral("ALSA");
        case AudioBackend::Jack: return QStringLiteral("JACK");
        case AudioBackend::Null: return QStringLiteral("null");
        case AudioBackend::Offline: return QStringLiteral("offline");
    }
    return {};
}

namespace {

// RtAudio and the libraries beneath it (alsa-lib, libjack) write to stderr while probing: pages of
// "cannot find card" on a machine without one, and a line about real-time scheduling on every
// stream. None of it is for the user; file descriptor 2 points at /dev/null while they run.
class StderrSilencer {
public:
    StderrSilencer() {
        std::fflush(stderr);
        std::cerr.flush();
        saved_ = ::dup(2);
        const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (saved_ >= 0 && null >= 0) ::dup2(null, 2);
        if (null >= 0) ::close(null);
    }
    ~StderrSilencer() {
        std::fflush(stderr);
        std::cerr.flush();
        if (saved_ >= 0) {
            ::dup2(saved_, 2);
            ::close(saved_);
        }
    }
    StderrSilencer(const StderrSilencer&) = delete;
    StderrSilencer& operator=(const StderrSilencer&) = delete;

private:
    int saved_ = -1;
};

RtAudio::Api rtApi(AudioBackend backend) {
    switch (backend) {
        case AudioBackend::PulseAudio: return RtAudio::LINUX_PULSE;
        case AudioBackend::Alsa: return RtAudio::LINUX_ALSA;
        case AudioBackend::Jack: return RtAudio::UNIX_JACK;
        default: return RtAudio::UNSPECIFIED;
    }
}

// Stream errors arrive on the audio thread (a server that went away, an xrun warning).
void onStreamError(RtAudioError::Type type, const std::string& text) {
    rtLog(RtLogCategory::Audio,
          type == RtAudioError::WARNING || type == RtAudioError::DEBUG_WARNING ? RtLogLevel::Debug
                                                                                 : RtLogLevel::Warning,
          text.c_str());
}

class RtAudioDriver final : public AudioDriver {
public:
    RtAudioDriver(std::unique_ptr<RtAudio> rt, AudioRenderFunction render, void* user)
        : rt_(std::move(rt)), render_(render), user_(user) {}
    ~RtAudioDriver() override {
        stop();
        StderrSilencer quiet;
        try {
            if (rt_->isStreamOpen()) rt_->closeStream();
        } catch (const RtAudioError& e) {
            qCDebug(lcAudio, "closing the stream: %s", e.what());
        }
        rt_.reset();  // the driver is gone before anything it calls into
    }

    void stop() override {
        try {
            if (rt_->isStreamRunning()) rt_->abortStream();
        } catch (const RtAudioError& e) {
            qCDebug(lcAudio, "stopping the stream: %s", e.what());
        }
    }

    // RtAudio's PulseAudio stopStream() waits for the buffer to play out; abortStream() drops it.
    // Either way its callback thread then sleeps on a condition variable and PulseAudio's client
    // threads stop waking to keep the buffer topped up.
    void pause() override {
        try {
            if (rt_->isStreamRunning()) rt_->abortStream();
        } catch (const RtAudioError& e) {
            qCDebug(lcAudio, "pausing the stream: %s", e.what());
        }
    }
    // JACK calls its clients every period whatever they do, and RtAudio reconnects the ports
    // to the system's on every start, undoing the user's routing: a JACK stream keeps running.
    bool pausable() const override { return backend_ != AudioBackend::Jack; }
    void resume() override {
        try {
            if (rt_->isStreamOpen() && !rt_->isStreamRunning()) rt_->startStream();
        } catch (const RtAudioError& e) {
            qCDebug(lcAudio, "resuming the stream: %s", e.what());
        }
    }

    bool open(AudioBackend backend, const AudioDriverConfig& config, QString* why);

    static int callback(void* out, void* in, unsigned int frames, double, RtAudioStreamStatus,
                        void* self) {
        const std::int64_t asked = monotonicNs();
        auto* d = static_cast<RtAudioDriver*>(self);
        if (!d->priorityRaised_) {
            d->priorityRaised_ = true;
            raiseToRealtime();
        }
        d->render_(d->user_, static_cast<float*>(out), static_cast<const float*>(in), d->inputChannels_,
                   static_cast<int>(frames), d->sampleRate_, asked);
        return 0;
    }

private:
    bool tryOpen(const AudioDriverConfig& config, bool withInput, QString* why);

    std::unique_ptr<RtAudio> rt_;
    AudioRenderFunction render_;
    void* user_;
    bool priorityRaised_ = false;  // audio thread only
};

bool RtAudioDriver::tryOpen(const AudioDriverConfig& config, bool withInput, QString* why) {
    const unsigned int count = rt_->getDeviceCount();
    if (count == 0) {
        *why = QStringLiteral("no devices");
        return false;
    }
    RtAudio::StreamParameters out;
    out.deviceId = rt_->getDefaultOutputDevice();
    if (out.deviceId >= count) out.deviceId = 0;
    const RtAudio::DeviceInfo outInfo = rt_->getDeviceInfo(out.deviceId);
    if (!outInfo.probed || outInfo.outputChannels < 1) {
        *why = QStringLiteral("no output device");
        return false;
    }
    out.nChannels = std::min(2u, outInfo.outputChannels);
    if (out.nChannels != 2) {
        *why = QStringLiteral("the default output is not stereo");
        return false;
    }

    RtAudio::StreamParameters in;
    RtAudio::DeviceInfo inInfo;
    if (withInput) {
        in.deviceId = rt_->getDefaultInputDevice();
        if (in.deviceId < count) inInfo = rt_->getDeviceInfo(in.deviceId);
        if (in.deviceId >= count || !inInfo.probed || inInfo.inputChannels < 1) {
            *why = QStringLiteral("no input device");
            return false;
        }
        in.nChannels = std::min(2u, inInfo.inputChannels);
    }

    unsigned int rate = static_cast<unsigned int>(config.sampleRate);
    if (!outInfo.sampleRates.empty() &&
        std::find(outInfo.sampleRates.begin(), outInfo.sampleRates.end(), rate) == outInfo.sampleRates.end()) {
        // JACK runs at the server's rate; anything else would fail to open.
        rate = outInfo.preferredSampleRate ? outInfo.preferredSampleRate : outInfo.sampleRates.front();
    }

    unsigned int frames = static_cast<unsigned int>(config.periodFrames);
    RtAudio::StreamOptions options;
    options.numberOfBuffers = static_cast<unsigned int>(config.buffers);
    if (backend_ == AudioBackend::Alsa) options.flags |= RTAUDIO_ALSA_USE_DEFAULT;
    options.streamName = "muyechan";
    rt_->openStream(&out, withInput ? &in : nullptr, RTAUDIO_FLOAT32, rate, &frames, &RtAudioDriver::callback,
                    this, &options, &onStreamError);
    if (!rt_->isStreamOpen()) {
        *why = QStringLiteral("the stream did not open");
        return false;
    }
    outputName_ = QString::fromStdString(outInfo.name);
    inputName_ = withInput ? QString::fromStdString(inInfo.name) : QString();
    inputChannels_ = withInput ? static_cast<int>(in.nChannels) : 0;
    sampleRate_ = static_cast<int>(rt_->getStreamSampleRate());
    periodFrames_ = static_cast<int>(frames);
    buffers_ = static_cast<int>(options.numberOfBuffers);
    return true;
}

bool RtAudioDriver::open(AudioBackend backend, const AudioDriverConfig& config, QString* why) {
    backend_ = backend;
    StderrSilencer quiet;
    try {
        rt_->showWarnings(false);
        bool opened = false;
        if (config.input) {
            try {
                opened = tryOpen(config, true, why);
            } catch (const RtAudioError& e) {
                *why = QString::fromLocal8Bit(e.what());
            }
            if (!opened) {
                qCDebug(lcAudio, "%s: no duplex stream (%s); opening for output only",
                        qPrintable(audioBackendName(backend)), qPrintable(*why));
                if (rt_->isStreamOpen()) rt_->closeStream();
            }
        }
        if (!opened && !tryOpen(config, false, why)) return false;
        rt_->startStream();
        return true;
    } catch (const RtAudioError& e) {
        *why = QString::fromLocal8Bit(e.what()).trimmed();
        try {
            if (rt_->isStreamOpen()) rt_->closeStream();
        } catch (const RtAudioError&) {
        }
        return false;
    }
}

class NullDriver final : public AudioDriver {
public:
    NullDriver(const AudioDriverConfig& config, AudioRenderFunction render, void* user)
        : render_(render), user_(user) {
        backend_ = AudioBackend::Null;
        outputName_ = QStringLiteral("null");
        sampleRate_ = config.sampleRate;
        periodFrames_ = config.periodFrames;
        buffers_ = 1;
        buffer_.assign(static_cast<std::size_t>(periodFrames_) * 2, 0.0f);
        thread_ = std::thread([this] { run(); });
    }
    ~NullDriver() override { stop(); }

    void stop() override {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        if (thread_.joinable()) thread_.join();
    }
    void pause() override {
        std::lock_guard lock(mutex_);
        paused_ = true;
    }
    void resume() override {
        {
            std::lock_guard lock(mutex_);
            paused_ = false;
        }
        wake_.notify_all();
    }

private:
    void run() {
        using clock = std::chrono::steady_clock;
        const auto period = std::chrono::duration_cast<clock::duration>(
            std::chrono::duration<double>(double(periodFrames_) / sampleRate_));
        auto deadline = clock::now();
        std::unique_lock lock(mutex_);
        while (!stopping_) {
            lock.unlock();
            // The deadline, not the wake-up: the device's clock is exactly the schedule.
            render_(user_, buffer_.data(), nullptr, 0, periodFrames_, sampleRate_,
                    std::chrono::duration_cast<std::chrono::nanoseconds>(deadline.time_since_epoch()).count());
            lock.lock();
            deadline += period;
            // After a long stall (a suspended machine, a debugger) pick up from now rather than
            // rendering the missed periods back to back.
            if (clock::now() - deadline > 8 * period) deadline = clock::now();
            wake_.wait_until(lock, deadline, [this] { return stopping_; });
            if (paused_) {
                wake_.wait(lock, [this] { return stopping_ || !paused_; });
                deadline = clock::now();
            }
        }
    }

    AudioRenderFunction render_;
    void* user_;
    std::vector<float> buffer_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    bool paused_ = false;
    std::thread thread_;  // last: started once everything it uses exists
};

}  // namespace

// Real-time scheduling for the audio thread where the system allows it (a member of the audio
// group, rtkit-style limits, root); otherwise it simply stays an ordinary thread. Done from the
// thread itself on its first callback, once: RtAudio's own option for this prints a line to the
// terminal from the new thread, and on some versions fails the whole stream without the right.
std::int64_t monotonicNs() noexcept {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void raiseToRealtime() noexcept {
    rlimit limit{};
    int priority = 60;
    if (::getrlimit(RLIMIT_RTPRIO, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && ::geteuid() != 0) {
        priority = std::min<int>(priority, static_cast<int>(limit.rlim_cur));
    }
    if (priority <= 0) return;
    sched_param param{};
    param.sched_priority = priority;
    ::pthread_setschedparam(::pthread_self(), SCHED_FIFO, &param);
}

std::unique_ptr<AudioDriver> openRtAudioDriver(AudioBackend backend, const AudioDriverConfig& config,
                                               AudioRenderFunction render, void* user, QString* why) {
    const RtAudio::Api api = rtApi(backend);
    std::vector<RtAudio::Api> compiled;
    RtAudio::getCompiledApi(compiled);
    if (api == RtAudio::UNSPECIFIED || std::find(compiled.begin(), compiled.end(), api) == compiled.end()) {
        *why = QStringLiteral("not built into RtAudio");
        return nullptr;
    }
    std::unique_ptr<RtAudio> rt;
    try {
        StderrSilencer quiet;
        rt = std::make_unique<RtAudio>(api);
    } catch (const RtAudioError& e) {
        *why = QString::fromLocal8Bit(e.what()).trimmed();
        return nullptr;
    }
    if (rt->getCurrentApi() != api) {
        *why = QStringLiteral("not available");
        return nullptr;
    }
    auto driver = std::make_unique<RtAudioDriver>(std::move(rt), render, user);
    if (!driver->open(backend, config, why)) return nullptr;
    return driver;
}

std::unique_ptr<AudioDriver> openNullDriver(const AudioDriverConfig& config, AudioRenderFunction render,
                                            void* user) {
    return std::make_unique<NullDriver>(config, render, user);
}

}  // namespace platform
