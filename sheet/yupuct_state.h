#pragma once
// The score-sheet window's own record of state: the fields its handlers and its copy of note
// sounding (play::FSCX) read and write. Nothing here is shared with the main window.
#include <cstdint>

struct YupuctState {
    std::int16_t TickInterval = 0;    // ms per tick: play::tickFor(speed index) (times nothing here)
    bool PortOpen = false;            // the last device chosen in this window opened
    std::int16_t Velocity = 0;        // 95 once the window has been opened
    std::int16_t BasePitch = 0;       // MIDI note of offset 0: play::basePitchFor(key index)
    std::int16_t LastNoteOffset = 0;  // offset of the note sounded last
    std::int16_t NoteOffset = 0;      // offset looked up for the current key
    bool MouseNoteLast = false;       // kept for note sounding; this window has no on-screen keys
    std::int16_t LastKeyCode = 0;     // the key pressed last on the play button
    // The base pitch the sounding note was started at (-1 until one is started), so that its
    // note-off reaches it after the key list has changed.
    std::int16_t NoteBasePitch = -1;
};
