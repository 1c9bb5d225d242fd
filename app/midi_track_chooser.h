#pragma once
// Which track of a MIDI file to import, asked before the import when the file has more than one
// melodic track: a table of its tracks with notes (name, instrument, notes, range, length), the
// melody rule's track selected (score::melodyTrack), 试听 to hear a track's first seconds on the
// open MIDI device. Tests install a chooser that answers at once instead of showing the dialog.
#include <QDialog>
#include <QElapsedTimer>
#include <QStringList>
#include <array>
#include <functional>
#include <optional>
#include <vector>

#include "score/midi_file.h"

class QPushButton;
class QTableWidget;
class QTimer;

namespace app {

struct MidiTrackRequest {
    QString fileName;                          // shown in the question
    std::vector<score::MidiTrackInfo> tracks;  // as listMidiTracks read them; those without notes are left out
    int preselected = 0;                       // the track number selected at first
    QStringList instruments;                   // the instrument list's names, by program
    QWidget* parent = nullptr;
};

// Returns the chosen track's number, or nothing when the user cancelled.
using MidiTrackChooser = std::function<std::optional<int>(const MidiTrackRequest&)>;
// Replaces the dialog; an empty function puts the real one back.
void setMidiTrackChooser(MidiTrackChooser chooser);
std::optional<int> chooseMidiTrack(const MidiTrackRequest& request);

// 60 → "C4", 61 → "C#4".
QString noteName(int pitch);

// The dialog itself; chooseMidiTrack shows it modally.
class MidiTrackDialog : public QDialog {
    Q_OBJECT
public:
    explicit MidiTrackDialog(const MidiTrackRequest& request);
    ~MidiTrackDialog() override;
    // The selected row's track number; 0 when none is selected.
    int selectedTrack() const;
    // Plays the selected track's opening, after stopping what was playing.
    void preview();
    // Lets go of every note the preview started.
    void stopPreview();
    bool previewing() const;

    QTableWidget* table = nullptr;
    QPushButton* previewButton = nullptr;
    QPushButton* okButton = nullptr;

    void done(int result) override;

private:
    struct Step {
        double seconds;
        bool on;
        int pitch;
    };
    void sendDue();
    std::vector<score::MidiTrackInfo> tracks_;  // one per row
    std::vector<Step> steps_;
    std::size_t next_ = 0;
    std::array<int, 128> sounding_{};  // notes on per pitch, each let go of once
    QElapsedTimer clock_;
    QTimer* timer_ = nullptr;
};

}  // namespace app
