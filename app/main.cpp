#include <RtMidi.h>

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QTimer>
#include <cstdio>

#include "app/command_line.h"
#include "app/form1.h"
#include "app/preferences.h"
#include "app/sound_settings.h"
#include "app/translations.h"
#include "platform/midi/output_service.h"
#include "platform/midi/rtmidi_ports.h"
#include "platform/synth/builtin_synth.h"
#include "platform/ui/message_box.h"
#include "platform/ui/termination.h"
#include "score/record_files.h"
#include "sheet/sheet_samples.h"
#include "ui/paths.h"

namespace {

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

}  // namespace

int main(int argc, char** argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    const platform::Language language = platform::languageForLocale(QLocale::system());
    const app::CommandLine line = [&] {
        if (language == platform::Language::Chinese) return app::parseCommandLine(arguments);
        // What the command line says is translated too; the translator needs an application.
        int count = argc;
        QCoreApplication core(count, argv);
        app::Translations translations(language);
        return app::parseCommandLine(arguments);
    }();
    if (line.exitCode) {
        std::fputs(line.output.toLocal8Bit().constData(), *line.exitCode == 0 ? stdout : stderr);
        return *line.exitCode;
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("muyechan"));
    app::Translations translations(language);
    QApplication::setApplicationDisplayName(QCoreApplication::translate("Form1", "木叶蝉电子琴"));
    QApplication::setApplicationVersion(QStringLiteral(MUYECHAN_VERSION));
    // Docks, task bars and the sound mixer find the icon and name through the desktop entry.
    QGuiApplication::setDesktopFileName(QStringLiteral(MUYECHAN_APP_ID));
    ui::paths::setPortable(line.portable);

    // What the synthesizer has to say (no SoundFont, no sound output) waits for the window.
    platform::setSoundFontNoticePresenter([](const QString& text) {
        qWarning("%s", qPrintable(text));
        QTimer::singleShot(0, qApp, [text] { platform::showMessage(text); });
    });

    // The built-in synthesizer first (it starts loading its SoundFont now), then the ports.
    platform::BuiltinSynthDevice::Options synth;
    synth.soundFont = app::soundFontToUse(line.soundFont);
    synth.audio = audioOptions(line.audio);
    auto& midi = platform::MidiOutputService::instance();
    midi.configure(platform::makeBuiltinSynth(synth),
                   {std::make_shared<platform::RtMidiPortProvider>(RtMidi::LINUX_ALSA),
                    std::make_shared<platform::RtMidiPortProvider>(RtMidi::UNIX_JACK)});

    int result = 0;
    {
        Form1 form;
        if (!form.load()) return 0;
        // Asked to end from outside: the same orderly path as the exit button, so no note is
        // left sounding on an external synthesizer and no file is left half written.
        // From here on: a request that arrives while starting is carried out once the loop runs.
        platform::onTerminationRequest([&form] { form.shutDown(); });
        QObject::connect(&app, &QGuiApplication::commitDataRequest, &form, [&form] { form.shutDown(); });
        // A newcomer finds a few tunes to play on the very first start.
        score::installSampleScores(ui::paths::recordFolder());
        sheet::prepareSheetFolder(ui::paths::sheetFolder());
        app::restoreChoices(form);
        form.show();
        if (!line.midiOut.isEmpty() && !form.settings->chooseDeviceNamed(line.midiOut)) {
            const QString text = QCoreApplication::translate(
                                     "Form1", "找不到名称中含有“%1”的 MIDI 输出端口，仍使用%2。")
                                     .arg(line.midiOut, form.ComDevies->currentText());
            std::fputs((text + QLatin1Char('\n')).toLocal8Bit().constData(), stderr);
            platform::showMessage(text);
        }
        result = app.exec();
        app::rememberChoices(form);
        form.shutDown();  // an event loop ended some other way
    }
    // The devices (and with them the audio stream) go before the application does.
    midi.reset();
    return result;
}
