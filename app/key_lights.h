#pragma once
// The main window's keys light while their notes sound: the 65 on-screen keys, and over them in
// keyboard performance the keycaps of the keyboard map. They follow what the MIDI port sent, so
// the mouse, the PC keyboard and the score player all light them alike, and every way of
// silencing (the mute pad, the end of a performance, closing a device) puts them out. While a
// score plays, the key of the note that comes next can show that too, in a second colour
// (app/score_following.h sets it).
#include <cstdint>
#include <vector>

#include "ui/note_watch.h"

class Form1;

class KeyLights {
public:
    explicit KeyLights(Form1& f);
    void install();
    // Lights the keys whose notes sound now, at the current key.
    void refresh();
    // The keyboard-map keys lit now, as key codes.
    const std::vector<std::int16_t>& litMapKeys() const { return litMapKeys_; }
    // The key that comes next, as its offset from the base pitch (the index of its on-screen
    // key); 0 for none. Shown at once.
    void setNextKey(int offset);
    int nextKey() const { return nextKey_; }

private:
    Form1& f;
    ui::NoteWatch watch_;
    std::vector<std::int16_t> litMapKeys_;
    int nextKey_ = 0;
    std::vector<std::int16_t> nextMapKeys_;
};
