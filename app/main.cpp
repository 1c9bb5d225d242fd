#include <RtMidi.h>

#include <QApplication>
#include <algorithm>
#include <optional>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QScreen>
#include <QDir>
#include <QTimer>
#include <cstdio>
#include <future>
#include <utility>

#include "app/command_line.h"
#include "app/form1.h"
#include "app/midi_keyboard.h"
#include "app/preferences.h"
#include "app/sound_settings.h"
#include "app/startup.h"
#include "app/translations.h"
#include "platform/midi/background_open.h"
#include "platform/midi/input_backends.h"
#include "platform/midi/output_service.h"
#include "platform/midi/rtmidi_ports.h"
#include "platform/synth/builtin_synth.h"
#include "platform/ui/fonts.h"
#include "platform/ui/message_box.h"
#include "platform/ui/session_bus.h"
#include "platform/ui/single_instance.h"
#include "platform/ui/termination.h"
#include "score/record_files.h"
#include "sheet/sheet_samples.h"
#include "ui/artwork.h"
#include "ui/paths.h"

// QT_LOGGING_RULES="muyechan.startup.debug=true" prints how long each step of starting took.
Q_LOGGING_CATEGORY(lcStartup, "muyechan.startup", QtWarningMsg)

namespace {

QElapsedTimer& sinceMain() {
    static QElapsedTimer t;
    return t;
}
void mark(const char* step) { qCDebug(lcStartup, "%7.1f ms  %s", sinceMain().nsecsElapsed() / 1e6, step); }

// Notes the first paint of the whole window (the face has been painted before).
class FirstFrame : public QObject {
protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint && !seen_) {
            seen_ = true;
            mark("first paint of the whole window");
        }
        return false;
    }

private:
    bool seen_ = false;
};

platform::AudioEngine::Options audioOptions(app::AudioChoice choice) {
    using platform::AudioBackend;
    platform::AudioEngine::Options o;
    switch (choice) {
        case app::AudioChoice::Auto: break;
        case app::AudioChoice::PipeWire: o.order = {AudioBackend::PipeWire}; break;
        case app::AudioChoice::Pulse: o.order = {AudioBackend::PulseAudio}; break;
        case app::AudioChoice::Alsa: o.order = {AudioBackend::Alsa}; break;
        case app::AudioChoice::Jack: o.order = {AudioBackend::Jack}; break;
        case app::AudioChoice::Null: o.driver = platform::AudioEngine::Options::Driver::Null; break;
    }
    return o;
}

// What the synthesizer says while the window is still being made waits until it is all there:
// a box over the bare face would hold start-up until it is answered.
class HeldNotices {
public:
    void show(const QString& text) {
        if (open_) {
            platform::showMessage(text);
        } else {
            held_ << text;
        }
    }
    void open() {
        open_ = true;
        for (const QString& text : std::exchange(held_, {}))
            QTimer::singleShot(0, qApp, [text] { platform::showMessage(text); });
    }

private:
    bool open_ = false;
    QStringList held_;
};
HeldNotices& heldNotices() {
    static HeldNotices notices;
    return notices;
}

// Announced once, at the latest when main() ends.
class FaceShown {
public:
    ~FaceShown() { announce(); }
    std::shared_future<void> future() const { return future_; }
    void announce() {
        if (!announced_) promise_.set_value();
        announced_ = true;
    }

private:
    std::promise<void> promise_;
    std::shared_future<void> future_ = promise_.get_future().share();
    bool announced_ = false;
};

}  // namespace

int main(int argc, char** argv) {
    sinceMain().start();
    platform::prepareFontConfiguration();
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    const platform::Language language = platform::languageForLocale(QLocale::system());
    const app::CommandLine line = [&] {
        // Typesetting a sheet needs fonts, which need a GUI application; it opens no window, so
        // it needs no display either.
        const bool typesets = std::any_of(arguments.cbegin(), arguments.cend(), [](const QString& a) {
            return a == QLatin1String("--render-jianpu") || a.startsWith(QLatin1String("--render-jianpu="));
        });
        if (typesets) {
            qputenv("QT_QPA_PLATFORM", "offscreen");
            int count = argc;
            QGuiApplication gui(count, argv);
            std::optional<app::Translations> translations;
            if (language != platform::Language::Chinese) translations.emplace(language);
            return app::parseCommandLine(arguments);
        }
        if (language == platform::Language::Chinese) return app::parseCommandLine(arguments);
        // What the command line says is translated too; the translator needs an application.
        int count = argc;
        QCoreApplication core(count, argv);
        app::Translations translations(language);
        return app::parseCommandLine(arguments);
    }();
    mark("command line read");
    if (line.exitCode) {
        std::fputs(line.output.toLocal8Bit().constData(), *line.exitCode == 0 ? stdout : stderr);
        return *line.exitCode;
    }

    // What the synthesizer has to say (no SoundFont, no sound output) waits for the window.
    // It speaks from the thread that opens it (see below), so the box is posted to this one.
    platform::setSoundFontNoticePresenter([](const QString& text) {
        qWarning("%s", qPrintable(text));
        QMetaObject::invokeMethod(qApp, [text] { heldNotices().show(text); }, Qt::QueuedConnection);
    });

    // The built-in synthesizer first, then the ports. It is opened on a worker thread, so the
    // window does not wait for the SoundFont and the sound output; a key pressed before they are
    // ready waits for them (platform/midi/background_open.h). The SoundFont is read once the
    // window's face is on screen: read beside it, it slowed the first frame by a fifth to a third
    // on two cores. Every way out of main() lets the reading go on.
    FaceShown faceShown;
    platform::BuiltinSynthDevice::Options synth;
    synth.readAfter = faceShown.future();
    synth.soundFont = app::soundFontToUse(line.soundFont);
    synth.audio = audioOptions(line.audio);
    auto& midi = platform::MidiOutputService::instance();
    midi.configure(std::make_shared<platform::BackgroundOpenDevice>(platform::makeBuiltinSynth(synth)),
                   {std::make_shared<platform::RtMidiPortProvider>(RtMidi::LINUX_ALSA),
                    std::make_shared<platform::RtMidiPortProvider>(RtMidi::UNIX_JACK)});

    mark("sound configured");
    QApplication app(argc, argv);
    mark("application object");
    platform::connectSessionBusAhead();
    QApplication::setApplicationName(QStringLiteral("muyechan"));
    app::Translations translations(language);
    QApplication::setApplicationDisplayName(QCoreApplication::translate("Form1", "木叶蝉电子琴"));
    QApplication::setApplicationVersion(QStringLiteral(MUYECHAN_VERSION));
    // Docks, task bars and the sound mixer find the icon and name through the desktop entry.
    QGuiApplication::setDesktopFileName(QStringLiteral(MUYECHAN_APP_ID));
    ui::paths::setPortable(line.portable);
    // The window's artwork is drawn on the other core while this one builds the window. Its
    // keyboard map has captions: the font configuration must be complete before (it was loaded
    // beside the application's start).
    platform::installChineseFontSubstitutes();
    if (const QScreen* screen = QGuiApplication::primaryScreen()) Form1::prepareArtwork(screen->devicePixelRatio());

    int result = 0;
    {
        // The face first (skin, keys and outline), then the controls on it. A second copy shows
        // nothing: the load handling tells the user and ends it.
        Form1 form{Form1::FaceOnly{}};
        if (platform::claimSingleInstance()) {
            app::showFace(form);
            mark("face shown");
        }
        faceShown.announce();
        form.buildInside();
        ui::dropFinishedPreparedImages();
        mark("window built");
        if (!form.load()) {
            ui::dropPreparedImages();
            return 0;
        }
        mark("window loaded");
        // Asked to end from outside: the same orderly path as the exit button, so no note is
        // left sounding on an external synthesizer and no file is left half written.
        // From here on: a request that arrives while starting is carried out once the loop runs.
        platform::onTerminationRequest([&form] { form.shutDown(); });
        QObject::connect(&app, &QGuiApplication::commitDataRequest, &form, [&form] { form.shutDown(); });
        // A newcomer finds a few tunes to play on the very first start.
        score::installSampleScores(ui::paths::recordFolder());
        sheet::prepareSheetFolder(ui::paths::sheetFolder());
        // Said once at the start rather than at every save that would fail.
        if (const QString folder = ui::paths::unwritableFolder(); !folder.isEmpty()) {
            const QString text = QCoreApplication::translate(
                                     "Form1", "文件夹“%1”无法写入（只读或没有写入权限）：乐谱记录和录音现在保存不了，已有的文件都还在。")
                                     .arg(QDir::toNativeSeparators(folder));
            QTimer::singleShot(0, &form, [text] { platform::showMessage(text); });
        }
        app::restoreChoices(form);
        form.showLoaded();
        mark("shown");
        heldNotices().open();
        FirstFrame firstFrame;
        form.installEventFilter(&firstFrame);
        if (!line.midiOut.isEmpty() && !form.settings->chooseDeviceNamed(line.midiOut)) {
            const QString text = QCoreApplication::translate(
                                     "Form1", "找不到名称中含有“%1”的 MIDI 输出端口，仍使用%2。")
                                     .arg(line.midiOut, form.ComDevies->currentText());
            std::fputs((text + QLatin1Char('\n')).toLocal8Bit().constData(), stderr);
            platform::showMessage(text);
        }
        // Keyboards are listened for from here on; the watching runs on threads of its own.
        form.midiKeyboard->start({platform::makeAlsaMidiInput(), platform::makeJackMidiInput()},
                                 app::midiInputToUse(line.midiIn));
        result = app.exec();
        app::tellIfNotSaved(form, app::rememberChoices(form));
        form.shutDown();  // an event loop ended some other way
    }
    // The devices (and with them the audio stream) go before the application does, and so does
    // any drawing still going on a worker.
    midi.reset();
    ui::dropPreparedImages();
    return result;
}
