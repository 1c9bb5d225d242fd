/*
 * Gives the audio engine streams that run only when the test calls render(), on the test's own
 * thread. The opener builds each Driver and notes it in current_; render(), lose() and openRate()
 * act on that one, and the Driver's destructor clears it. One mutex guards this shared state.
 * hold() makes the opener wait on changed_ until release() wakes it.
 */
#include "testing/manual_audio_driver.h"

namespace testing {

using platform::AudioDriver;

class ManualAudioDrivers::Driver final : public AudioDriver {
public:
    Driver(ManualAudioDrivers& owner, int rate, const platform::AudioDriverConfig& config,
           platform::AudioRenderFunction render, platform::AudioLostFunction lost, void* user)
        : owner_(owner), render_(render), lost_(lost), user_(user) {
        backend_ = platform::AudioBackend::PulseAudio;  // a server, as far as the engine can tell
        outputName_ = QStringLiteral("manual %1 Hz").arg(rate);
        inputName_ = config.input ? QStringLiteral("manual input") : QString();
        inputChannels_ = config.input ? 2 : 0;
        sampleRate_ = rate;
        periodFrames_ = owner.periodFrames_;
        buffers_ = 2;
    }
    // The engine closes it like any stream: no render is under way once it is gone.
    ~Driver() override {
        // Waits for a render in progress, because render() keeps the mutex for the whole period.
        // The comparison matters when a newer stream was opened before this one went: current_
        // then points at the newer one and must stay.
        std::lock_guard lock(owner_.mutex_);
        if (owner_.current_ == this) owner_.current_ = nullptr;
    }
    void stop() override { stopped_ = true; }
    void pause() override { paused_ = true; }
    void resume() override { paused_ = false; }

    // mutex_ held.
    std::vector<float> renderLocked(std::int64_t askedNs, bool capture) {
        if (stopped_ || paused_) return {};
        std::vector<float> out(static_cast<std::size_t>(periodFrames_) * 2);
        // Captured input is silence, zeros in two channels. Without capture the vector stays empty
        // and the callback gets a null input, while inputChannels_ still says 2.
        std::vector<float> in(inputChannels_ > 0 && capture ? out.size() : 0);
        render_(user_, out.data(), in.empty() ? nullptr : in.data(), inputChannels_, periodFrames_, sampleRate_,
                askedNs);
        return out;
    }
    // Called with mutex_ held, which is not recursive: the callback must not destroy this stream
    // or call the owner on the same thread.
    void lose() { lost_(user_); }

private:
    ManualAudioDrivers& owner_;
    platform::AudioRenderFunction render_;
    platform::AudioLostFunction lost_;
    void* user_;
    std::atomic<bool> stopped_{false};
    std::atomic<bool> paused_{false};
};

ManualAudioDrivers::ManualAudioDrivers(std::vector<int> rates, int periodFrames)
    : rates_(std::move(rates)), periodFrames_(periodFrames) {}

ManualAudioDrivers::~ManualAudioDrivers() { release(); }

platform::AudioEngine::Options::DriverOpener ManualAudioDrivers::opener() {
    return [this](const platform::AudioDriverConfig& config, platform::AudioRenderFunction render,
                  platform::AudioLostFunction lost, void* user, QString*) -> std::unique_ptr<AudioDriver> {
        std::unique_lock lock(mutex_);
        waiting_ = true;
        changed_.notify_all();
        // The wait gives up the mutex, so render(), openWaiting() and release() still work while
        // an open is held.
        changed_.wait(lock, [&] { return !held_; });
        waiting_ = false;
        // opened_ still counts only the earlier opens here: the rates {44100, 48000} give 44100,
        // then 48000, then 48000 again. With no list the stream runs at the rate the engine asked
        // for.
        const int rate = rates_.empty() ? config.sampleRate : rates_[std::min<std::size_t>(opened_, rates_.size() - 1)];
        ++opened_;
        auto driver = std::make_unique<Driver>(*this, rate, config, render, lost, user);
        current_ = driver.get();
        changed_.notify_all();
        return driver;
    };
}

std::vector<float> ManualAudioDrivers::render(std::int64_t askedNs, bool capture) {
    std::lock_guard lock(mutex_);
    return current_ ? current_->renderLocked(askedNs, capture) : std::vector<float>{};
}

void ManualAudioDrivers::lose() {
    std::lock_guard lock(mutex_);
    if (current_) current_->lose();
}

void ManualAudioDrivers::hold() {
    std::lock_guard lock(mutex_);
    held_ = true;
}

void ManualAudioDrivers::release() {
    {
        // Changed under the mutex, so that an open cannot miss the wake-up between checking held_
        // and going to sleep.
        std::lock_guard lock(mutex_);
        held_ = false;
    }
    changed_.notify_all();
}

bool ManualAudioDrivers::openWaiting() const {
    std::lock_guard lock(mutex_);
    return waiting_;
}

int ManualAudioDrivers::opened() const {
    std::lock_guard lock(mutex_);
    return opened_;
}

int ManualAudioDrivers::openRate() const {
    std::lock_guard lock(mutex_);
    return current_ ? current_->sampleRate() : 0;
}

}  // namespace testing
