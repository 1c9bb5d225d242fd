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
//
// The track list: what each track of a file holds (name, instrument, notes, range, length, how
// much of it is chords), and the track most likely to be the melody, which the import reads
// when no track is asked for. The rule (melodyTrack):
//   1. never drums (a track whose notes are all on channel 10), never a track without notes;
//   2. of the rest, the tracks that cover at least half of the song (first note to last note,
//      drums included), if any does: an intro or a fill is not the melody;
//   3. of those, the ones that are mostly single notes (fewer than 30 % of their notes start
//      together with another), if any is: an accompaniment plays chords;
//   4. the highest average pitch: the melody sits above its bass and inner voices;
//   5. on a tie, more notes, then the lower track number.
// A file with one track of notes off channel 10 gets that one, as it always did.
#include <QByteArray>
#include <QString>
#include <vector>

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
    int track = 0;  // 1-based track of the file; 0: the one melodyTrack picks
};

// How much of a track the chooser lets one hear, from its first note.
inline constexpr double kTrackPreviewSeconds = 8;
// The rule's thresholds (see the top of this file).
inline constexpr double kMelodyCoverage = 0.5;
inline constexpr double kMelodyChordShare = 0.3;

struct TrackNote {
    double on = 0, off = 0;  // seconds from the track's first note
    int pitch = 0;           // MIDI note number
};

struct MidiTrackInfo {
    int number = 0;      // 1-based, as ImportOptions::track counts
    QString name;        // its first track name event; empty when it has none
    int program = -1;    // its first program change off channel 10 (0–127); -1: none
    bool drums = false;  // it has notes, all of them on channel 10
    // Its notes off channel 10, the ones the import reads (a drum track: its drum notes).
    int notes = 0;
    int lowest = 0, highest = 0;  // MIDI note numbers
    double averagePitch = 0;
    double startSeconds = 0, endSeconds = 0;  // its first note-on and its last note-off
    double chordShare = 0;  // the share of its notes that start together with another (0–1)
    std::vector<TrackNote> opening;  // its notes of the first kTrackPreviewSeconds
    double seconds() const { return endSeconds - startSeconds; }
    bool melodic() const { return !drums && notes > 0; }
};

struct MidiTrackList {
    ImportStatus status = ImportStatus::NotMidi;
    QString message;                  // why the file cannot be read (not Ok), as the import says it
    std::vector<MidiTrackInfo> tracks;  // every track of the file, in order
    int melody = 0;                   // melodyTrack's choice; 0 when no track is melodic
    bool ok() const { return status == ImportStatus::Ok; }
    int melodicCount() const;
};

MidiTrackList listMidiTracks(const QByteArray& data);
MidiTrackList listMidiTracksFile(const QString& path);
// The track most likely to be the melody, by the rule above; 0 when none is melodic.
int melodyTrack(const std::vector<MidiTrackInfo>& tracks);

struct ImportResult {
    ImportStatus status = ImportStatus::NotMidi;
    QString text;       // the score (Ok only)
    int keyIndex = 0;   // the key list's index the score is written in
    int track = 0;      // the track read (1-based)
    QString trackName;  // its name, when it has one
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
