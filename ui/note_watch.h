#pragma once
// What the windows light their keys from: the notes the open MIDI device has sounding, as the
// output service counts them where it sends. The service calls in right after a message has
// gone out; this only posts one queued `changed()` for any number of messages sent before the
// event loop runs again, so no note waits for a repaint, and at most one a screen frame.
#include <QElapsedTimer>
#include <QObject>
#include <atomic>
#include <bitset>

namespace ui {

class NoteWatch : public QObject {
    Q_OBJECT
public:
    explicit NoteWatch(QObject* parent = nullptr);
    ~NoteWatch() override;

    // The notes sounding on channel 0 of the open device (none when no device is open).
    static std::bitset<128> sounding();

signals:
    void changed();

private slots:
    void announce();

private:
    static constexpr qint64 kFrameMs = 16;
    int listener_ = 0;
    QElapsedTimer sinceChanged_;
    std::atomic<bool> pending_{false};
};

}  // namespace ui
