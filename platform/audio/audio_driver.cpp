#include "platform/audio/audio_driver.h"

#include <QDir>
#include <sys/socket.h>
#include <sys/un.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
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

std::unique_ptr<AudioDriver> openNullDriver(const AudioDriverConfig& config, AudioRenderFunction render,
                                            void* user) {
    return std::make_unique<NullDriver>(config, render, user);
}

}  // namespace platform
