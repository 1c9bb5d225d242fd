// Streams through RtAudio (ALSA, JACK, and PulseAudio for comparison): part of the sound module
// (platform/sound_module.h), with the libraries beneath it.
#include <RtAudio.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <iostream>

#include "platform/audio/audio_driver.h"
#include "platform/audio/log_categories.h"
#include "platform/audio/rt_log.h"

namespace platform {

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
}  // namespace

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

}  // namespace platform
