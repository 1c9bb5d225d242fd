#include "ui/note_watch.h"

#include <QMetaObject>

#include "midi/midiout.h"
#include "platform/midi/output_service.h"

namespace ui {

NoteWatch::NoteWatch(QObject* parent) : QObject(parent) {
    listener_ = platform::MidiOutputService::instance().addSoundingListener([this] {
        if (pending_.exchange(true)) return;  // one repaint covers a burst of messages
        QMetaObject::invokeMethod(
            this,
            [this] {
                pending_ = false;
                emit changed();
            },
            Qt::QueuedConnection);
    });
}

NoteWatch::~NoteWatch() { platform::MidiOutputService::instance().removeSoundingListener(listener_); }

std::bitset<128> NoteWatch::sounding() {
    if (MidiOutHandle == 0) return {};
    return platform::MidiOutputService::instance().soundingNotes(MidiOutHandle)[0];
}

}  // namespace ui
