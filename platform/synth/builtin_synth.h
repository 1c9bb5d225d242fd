#pragma once
// The built-in General MIDI synthesizer as MIDI output device -1: sound from the first start,
// nothing to set up. main() installs it as the service's mapper:
//
//   platform::MidiOutputService::instance().configure(platform::makeBuiltinSynth(), providers);
//
// Construction starts reading the SoundFont on a worker thread (at once, or when `readAfter` is
// ready). open() plays through the shared audio engine (AudioEngine::shared()), holding it while
// open; close() fades the synthesizer out, turns every voice off, resets the channels and lets go
// of the engine, which stops when nobody else (the recorder) holds it. The loaded SoundFont
// stays, so opening again is immediate.
//
// Without any SoundFont the device still opens and plays silence, and the user is told once,
// through the notice presenter, how to install one; the same when no sound output opens. A
// SoundFont that is damaged (platform/synth/soundfont_check.h) is passed over for the next one
// of the usual order, and the notice names it, why, and what plays instead.
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <future>
#include <memory>

#include "platform/audio/audio_engine.h"
#include "platform/midi/output_device.h"
#include "platform/synth/gm_synth.h"

namespace platform {

class BuiltinSynthDevice final : public MidiOutputDevice {
public:
    struct Options {
        QString soundFont;           // use this file rather than searching (tests use TimGM6mb)
        QStringList searchDirs;      // search these folders rather than the standard ones
        AudioEngine::Options audio;  // for the shared engine, should this device be the one to start it
        std::shared_ptr<AudioEngine> engine;  // play through this engine instead of the shared one
        // The reading waits for this, for at most kLongestHold (the program: until its window's
        // face is on screen). Invalid: read at once.
        std::shared_future<void> readAfter;
    };
    static constexpr std::chrono::milliseconds kLongestHold{2000};

    explicit BuiltinSynthDevice(Options options);
    ~BuiltinSynthDevice() override;

    QString productName() const override;
    int open() override;
    void close() override;
    int send(const std::uint8_t* bytes, std::size_t count) override;
    int sendStamped(const std::uint8_t* bytes, std::size_t count, MidiStamp stamp) override;

    // The synthesizer (waits for the SoundFont if it is still loading).
    std::shared_ptr<GmSynth> synth();
    // The engine it plays through while open; null while closed.
    std::shared_ptr<AudioEngine> engine() const { return engine_; }
    bool isOpen() const { return open_; }

private:
    Options options_;
    std::future<std::shared_ptr<GmSynth>> loading_;
    std::shared_ptr<GmSynth> synth_;
    std::shared_ptr<AudioEngine> engine_;
    bool open_ = false;
    bool noticeShown_ = false;
    bool silenceNoticeShown_ = false;
};

std::shared_ptr<MidiOutputDevice> makeBuiltinSynth(BuiltinSynthDevice::Options options);
inline std::shared_ptr<MidiOutputDevice> makeBuiltinSynth() { return makeBuiltinSynth(BuiltinSynthDevice::Options{}); }

// What the user reads when no SoundFont is installed.
QString missingSoundFontNotice();
// What the user reads when SoundFonts were passed over as damaged: each with its reason, then
// the one used instead (`used`; empty: none, and how to install one).
QString refusedSoundFontNotice(const QList<GmSynth::Refused>& refused, const QString& used);
// What the user reads when no sound output opens and the synthesizer plays into silence.
QString noAudioOutputNotice();
// Where that notice goes. The default logs it and, in a widget application, shows the program's
// message box; the window may install its own, tests collect the text. Empty: the default.
using SoundFontNoticePresenter = std::function<void(const QString&)>;
void setSoundFontNoticePresenter(SoundFontNoticePresenter presenter);

}  // namespace platform
