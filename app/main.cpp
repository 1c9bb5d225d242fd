#include <QApplication>
#include <RtMidi.h>

#include "app/form1.h"
#include "ui/paths.h"
#include "platform/midi/output_service.h"
#include "platform/midi/rtmidi_ports.h"
#include "platform/synth/builtin_synth.h"
#include "platform/ui/termination.h"
#include "score/record_files.h"
#include "sheet/sheet_samples.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("muyechan"));
    QApplication::setApplicationDisplayName(QStringLiteral("木叶蝉电子琴"));

    // The built-in synthesizer first (it starts loading its SoundFont now), then the ports.
    auto& midi = platform::MidiOutputService::instance();
    midi.configure(platform::makeBuiltinSynth(),
                   {std::make_shared<platform::RtMidiPortProvider>(RtMidi::LINUX_ALSA),
                    std::make_shared<platform::RtMidiPortProvider>(RtMidi::UNIX_JACK)});

    int result = 0;
    {
        Form1 form;
        if (!form.load()) return 0;
        // A newcomer finds a few tunes to play on the very first start.
        score::installSampleScores(ui::paths::recordFolder());
        sheet::prepareSheetFolder(ui::paths::sheetFolder());
        form.show();
        // Asked to end from outside: the same orderly path as the exit button, so no note is
        // left sounding on an external synthesizer and no file is left half written.
        platform::onTerminationRequest([&form] { form.shutDown(); });
        QObject::connect(&app, &QGuiApplication::commitDataRequest, &form, [&form] { form.shutDown(); });
        result = app.exec();
        form.shutDown();  // an event loop ended some other way
    }
    // The devices (and with them the audio stream) go before the application does.
    midi.reset();
    return result;
}
