#include "ui/note_watch.h"

#include <QMetaObject>
#include <QTimer>

#include "midi/midiout.h"
#include "platform/midi/output_service.h"

namespace ui {

NoteWatch::NoteWatch(QObject* parent) : QObject(parent) {
    listener_ = platform::MidiOutputService::instance().addSoundingListener([this] {
        if (pending_.exchange(true)) return;  // one repaint covers a burst of messages
        // By name: nothing of ours is made on the sending thread (the MIDI keyboard's, too) and
        // read on the window's.
        QMetaObject::invokeMethod(this, "announce", Qt::QueuedConnection);
    });
}

NoteWatch::~NoteWatch() { platform::MidiOutputService::instance().removeSoundingListener(listener_); }

void NoteWatch::announce() {
    // At most one change a screen frame: a flood from a MIDI keyboard must not keep the window
    // repainting keys it cannot show any faster.
    const qint64 wait = sinceChanged_.isValid() ? kFrameMs - sinceChanged_.elapsed() : 0;
    if (wait > 0) {
        QTimer::singleShot(static_cast<int>(wait), Qt::PreciseTimer, this, [this] { announce(); });
        return;
    }
    pending_ = false;
    sinceChanged_.restart();
    emit changed();
}

std::bitset<128> NoteWatch::sounding() {
    if (MidiOutHandle == 0) return {};
    return platform::MidiOutputService::instance().soundingNotes(MidiOutHandle)[0];
}

}  // namespace ui
