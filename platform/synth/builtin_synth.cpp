#include "platform/synth/builtin_synth.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <chrono>
#include <thread>

#include "platform/audio/log_categories.h"
#include "platform/audio/rt_log.h"
#include "platform/ui/message_box.h"

namespace platform {
namespace {

void defaultNotice(const QString& text) {
    qCWarning(lcSynth, "%s", qPrintable(text));
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) showMessage(text);
}

SoundFontNoticePresenter& noticePresenter() {
    static SoundFontNoticePresenter presenter = defaultNotice;
    return presenter;
}

}  // namespace

QString missingSoundFontNotice() {
    return QCoreApplication::translate(
        "Synth",
        "未找到 General MIDI 音色库，内置合成器暂时无法发声。\n"
        "请安装 fluid-soundfont-gm：\n"
        "    sudo apt install fluid-soundfont-gm\n"
        "安装后重新启动本程序即可听到声音。也可以在设备列表中改选其他 MIDI 设备。");
}

QString noAudioOutputNotice() {
    return QCoreApplication::translate(
        "Synth",
        "没有找到可用的声音输出（PulseAudio、PipeWire、ALSA、JACK "
        "都无法打开），内置合成器现在不会发声。\n"
        "请检查声卡或耳机是否连接、系统的声音服务是否在运行（例如 PipeWire 或 PulseAudio），"
        "然后重新启动本程序。也可以在设备列表中改选外部 MIDI 设备。");
}

QString refusedSoundFontNotice(const QList<GmSynth::Refused>& refused, const QString& used) {
    QStringList lines;
    for (const GmSynth::Refused& r : refused) {
        lines << QCoreApplication::translate("Synth", "SoundFont 文件“%1”已损坏（%2），不能使用。")
                     .arg(QDir::toNativeSeparators(r.path), describeSoundFontProblem(r.check));
    }
    lines << (used.isEmpty() ? missingSoundFontNotice()
                             : QCoreApplication::translate("Synth", "内置合成器改用“%1”。").arg(QDir::toNativeSeparators(used)));
    return lines.join(QLatin1Char('\n'));
}

void setSoundFontNoticePresenter(SoundFontNoticePresenter presenter) {
    noticePresenter() = presenter ? std::move(presenter) : defaultNotice;
}

BuiltinSynthDevice::BuiltinSynthDevice(Options options) : options_(std::move(options)) {
    GmSynth::Options synthOptions;
    synthOptions.soundFont = options_.soundFont;
    synthOptions.searchDirs = options_.searchDirs;
    synthOptions.sampleRate = options_.engine ? options_.engine->sampleRate() : options_.audio.sampleRate;
    // At the priority of the rest: the first note waits for this, and on a busy machine a lowered
    // thread is all but stopped by anything else running.
    loading_ = std::async(std::launch::async, [synthOptions, after = options_.readAfter] {
        if (after.valid()) after.wait_for(kLongestHold);
        return std::make_shared<GmSynth>(synthOptions);
    });
}

BuiltinSynthDevice::~BuiltinSynthDevice() { close(); }

QString BuiltinSynthDevice::productName() const {
    return QCoreApplication::translate("Synth", "内置 GM 合成器");
}

std::shared_ptr<GmSynth> BuiltinSynthDevice::synth() {
    if (loading_.valid()) synth_ = loading_.get();
    return synth_;
}

int BuiltinSynthDevice::open() {
    if (open_) return MidiErrAllocated;
    // The sound output opens while the SoundFont is still being read, not after it.
    engine_ = options_.engine ? options_.engine : AudioEngine::shared(options_.audio);
    auto synth = this->synth();
    if (!noticeShown_ && (!synth->hasSoundFont() || !synth->refusedSoundFonts().isEmpty())) {
        noticeShown_ = true;
        noticePresenter()(synth->refusedSoundFonts().isEmpty()
                              ? missingSoundFontNotice()
                              : refusedSoundFontNotice(synth->refusedSoundFonts(), synth->soundFontPath()));
    }
    // Looked for an output and found none: the notes go into silence, and the user should know
    // why. (Silence asked for on the command line is not a surprise.)
    if (!options_.engine && options_.audio.driver == AudioEngine::Options::Driver::Auto &&
        engine_->backend() == AudioBackend::Null && !silenceNoticeShown_) {
        silenceNoticeShown_ = true;
        noticePresenter()(noAudioOutputNotice());
    }
    synth->startWorker();
    synth->resume();
    engine_->addSource(synth);  // retunes it to the stream's rate, now and after any reopening
    open_ = true;
    return MidiOk;
}

void BuiltinSynthDevice::close() {
    if (!open_) return;
    open_ = false;
    // Fade out and reset on the audio thread, so nothing is cut off mid-wave; an engine that
    // does not render on its own (offline) or has stalled gets the reset done here instead.
    synth_->beginSilence();
    if (engine_->backend() != AudioBackend::Offline) {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(250);
        while (!synth_->silenced() && std::chrono::steady_clock::now() < limit) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    engine_->removeSource(synth_);
    // The worker may be inside FluidSynth (a preset read): it stops before this thread touches it.
    synth_->stopWorker();
    if (!synth_->silenced()) synth_->resetNow();
    engine_.reset();  // the last holder stops the stream
    drainRealtimeLog();
}

int BuiltinSynthDevice::send(const std::uint8_t* bytes, std::size_t count) {
    if (!open_) return MidiErrInvalidHandle;
    return synth_->post(bytes, count);
}

int BuiltinSynthDevice::sendStamped(const std::uint8_t* bytes, std::size_t count, MidiStamp stamp) {
    if (!open_) return MidiErrInvalidHandle;
    return synth_->post(bytes, count, stamp);
}

std::shared_ptr<MidiOutputDevice> makeBuiltinSynth(BuiltinSynthDevice::Options options) {
    return std::make_shared<BuiltinSynthDevice>(std::move(options));
}

}  // namespace platform
