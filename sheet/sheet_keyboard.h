#pragma once
// Playing along: while the play button has the focus the PC keyboard plays the key table at this
// window's key, and F1–F12 pick the preset instruments. Presses only; a held key strikes again
// at every repeat (a practice counts it once).
#include <cstdint>

class Yupuct;

class SheetKeyboard {
public:
    explicit SheetKeyboard(Yupuct& w) : w(w) {}
    void install();
    void yzyy_KeyDown(std::int16_t keyCode, std::int16_t shift);

private:
    Yupuct& w;
    bool repeating_ = false;  // the press under way is the keyboard's auto-repeat of a held key
};
