#pragma once
// A MIDI keyboard plays the instrument: what it plays is heard through the open device and lights
// the keys (midi/midiin.h does both); here the window chooses the instrument a program change
// names, writes the notes into the take in keyboard performance as the PC keys of the same notes
// would, and offers the sources on the device list's right-click menu ("MIDI 输入").
#include <QPoint>
#include <chrono>
#include <memory>
#include <vector>

#include "platform/midi/input_service.h"

class Form1;
class QMenu;
class QWidget;
namespace midi {
class MidiInput;
}

class MidiKeyboard {
public:
    explicit MidiKeyboard(Form1& f);
    ~MidiKeyboard();
    void install();
    // Starts listening: the program's back-ends (ALSA, JACK), or a test's.
    void start(std::vector<std::shared_ptr<platform::MidiInputBackend>> backends,
               const platform::MidiInputService::Selection& selection);
    void stop();
    // The "MIDI 输入" menu as it stands now: a checkable entry per source, and all devices.
    QMenu* makeInputMenu(QWidget* parent);
    void ComDevies_ContextMenu(QPoint at);

    // Notes starting this close together are one chord: only the highest is written.
    static constexpr std::chrono::milliseconds kChordSpread{50};

private:
    void notesPlayed();
    void programChosen(int program);
    void choose(const platform::MidiInputService::Selection& selection);

    Form1& f;
    std::unique_ptr<midi::MidiInput> input_;
    struct Held {
        int note;
        std::chrono::steady_clock::time_point since;
        bool inPractice = false;  // struck in a practice: its release writes nothing
    };
    std::vector<Held> held_;
};
