#include <QApplication>
#include <RtMidi.h>

#include "app/form1.h"
#include "platform/midi/output_service.h"
#include "platform/midi/rtmidi_ports.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("muyechan"));
    QApplication::setApplicationDisplayName(QStringLiteral("木叶蝉电子琴"));

    platform::MidiOutputService::instance().configure(
        nullptr, {std::make_shared<platform::RtMidiPortProvider>(RtMidi::LINUX_ALSA),
                  std::make_shared<platform::RtMidiPortProvider>(RtMidi::UNIX_JACK)});

    Form1 form;
    if (!form.load()) return 0;
    form.show();
    const int result = app.exec();
    platform::MidiOutputService::instance().reset();
    return result;
}
