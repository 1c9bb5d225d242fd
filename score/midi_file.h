#pragma once
// Scores as Standard MIDI Files, both ways.
//
// Export: the events the player sends (score_events.h) as a type 0 file on channel 0, one MIDI
// tick a millisecond: the division is 8 × the tick length, the tempo one quarter note to 8 ticks
// of the speed chosen, so every wait of the player, the 2 ms of an instrument command too, lands
// on its own millisecond.
//
// Import (libsmf reads the file): the melody of one track of a type 0 or 1 file — the highest
// note wherever notes overlap — as score text at the speed chosen, in the key that leaves the
// fewest notes off the scale. What could not be kept as it was is counted and told in one text.
#include <QByteArray>
#include <QString>

#include "play/key_and_speed.h"

namespace score {

struct MidiSettings {
    int speedIndex = play::kDefaultSpeedIndex;  // the speed list's index
    int keyIndex = 0;    // export: the key list's index; import: the key preferred on a tie
    int instrument = 0;  // the instrument list's index the performance starts on
};

// The file the player's performance of `text` makes.
QByteArray midiFileFor(const QString& text, const MidiSettings& settings);

// Files larger than this are not read (a melody is a few kilobytes; a whole symphony a few
// hundred).
inline constexpr qint64 kMaxMidiFileBytes = 4 * 1024 * 1024;

enum class ImportStatus { Ok, Missing, Unreadable, TooLarge, NotMidi, NoNotes, NoSuchTrack, TooLong };

struct ImportOptions : MidiSettings {
    int track = 0;  // 1-based track of the file; 0: the first with notes
};

struct ImportResult {
    ImportStatus status = ImportStatus::NotMidi;
    QString text;       // the score (Ok only)
    int keyIndex = 0;   // the key list's index the score is written in
    int track = 0;      // the track read (1-based)
    QString message;    // why nothing came of it (not Ok)
    QString report;     // what could not be kept exactly, in one text; empty when all was kept
    int offScale = 0;   // notes moved to the next lower note of the scale
    int octaveMoved = 0;   // notes moved by octaves into the five registers
    int chordNotes = 0;    // notes dropped under a higher one sounding at the same time
    int tooShort = 0;      // notes shorter than a tick (dropped, or made a tick long)
    int split = 0;         // notes and rests over 99 ticks, split with "W"
    int instrumentsDropped = 0;  // instrument changes the text cannot name (0, 100–127)
    bool ok() const { return status == ImportStatus::Ok; }
};

ImportResult importMidi(const QByteArray& data, const ImportOptions& options);
ImportResult importMidiFile(const QString& path, const ImportOptions& options);

}  // namespace score
