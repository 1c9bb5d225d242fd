#pragma once
// The row of fourteen keys on the front of the score-sheet window's artwork lights while this
// window's notes sound: two octaves of the numbered notation, the middle register on the left
// seven keys and the high register on the right seven, the outer registers folded onto them an
// octave or two away. It follows what the MIDI port sent, as the main window's keys do.
#include <QWidget>
#include <bitset>

#include "ui/note_watch.h"

struct YupuctState;

namespace sheet {

inline constexpr int kSheetKeyCount = 14;

// Which of the fourteen keys a note at `offset` semitones above the base pitch lights, or -1
// (the rest, and offsets no PC key plays).
int sheetKeyForOffset(int offset);

class SheetKeyLights : public QWidget {
    Q_OBJECT
public:
    SheetKeyLights(const YupuctState& state, QWidget* parent);
    // Lights the keys whose notes sound now, at the window's current key.
    void refresh();
    const std::bitset<kSheetKeyCount>& lit() const { return lit_; }
    // Where key `i` lies, in this widget's coordinates.
    static QRectF keyRect(int i);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    const YupuctState& st_;
    ui::NoteWatch watch_;
    std::bitset<kSheetKeyCount> lit_;
};

}  // namespace sheet
