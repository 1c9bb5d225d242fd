#pragma once
// Note sounding for the PC keyboard and the score player: one note at a time, the previous
// note stopped before the next starts. Both windows run this same code on their own fields.
#include "midi/midiout.h"
#include "play/keytable.h"

namespace play {

// The base pitch the sounding note was started at: its note-off must reach that note even if
// the key list has changed since (-1 when nothing has been started yet: the current one).
inline std::int16_t startedBase(std::int16_t started, std::int16_t current) {
    return started >= 0 ? started : current;
}

template <class State>
void FSCX(State& s) {
    const KeyEntry* entry = keyForCode(s.LastKeyCode);
    if (!entry) return;  // a key without a note leaves the sounding note alone
    s.NoteOffset = entry->offset;
    const auto previous = static_cast<std::int16_t>(startedBase(s.NoteBasePitch, s.BasePitch) + s.LastNoteOffset);
    if (s.NoteOffset == 0) {
        NoteOff(0, previous);
        return;
    }
    NoteOff(0, previous);
    NoteOn(0, static_cast<std::int16_t>(s.BasePitch + s.NoteOffset), s.Velocity);
    s.NoteBasePitch = s.BasePitch;
    s.MouseNoteLast = false;
    s.LastNoteOffset = s.NoteOffset;
}

// A note-off for each of the 65 on-screen keys at the current base pitch, counted on the window's
// shared loop counter as its handlers count.
template <class State>
void silenceAllKeys(State& s) {
    for (s.LoopIndex = 0; s.LoopIndex <= 64; ++s.LoopIndex) {
        NoteOff(0, static_cast<std::int16_t>(s.BasePitch + s.LoopIndex));
    }
    // Notes started at another key lie outside that range.
    ReleaseSoundingNotes();
}

}  // namespace play
