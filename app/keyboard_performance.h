#pragma once
// Keyboard performance: the PC keyboard plays the key table, F1–F12 pick preset instruments,
// and every key release writes the ticks since the previous release and the key's symbol into
// the take.
#include <cstdint>

class Form1;

class KeyboardPerformance {
public:
    explicit KeyboardPerformance(Form1& f) : f(f) {}
    void install();
    void 键盘_Click();
    void 键盘_KeyDown(std::int16_t keyCode, std::int16_t shift);
    void 键盘_KeyUp(std::int16_t keyCode, std::int16_t shift);
    void Timer1_Timer();
    // A key release in two halves: what it writes into the take, and the take shown and kept.
    // A burst of releases (a MIDI keyboard's) writes each and shows the take once.
    void writeRelease();
    void showTake();
    // The next release writes nothing: its key ended a practice (Esc).
    void swallowRelease() { pressedInPractice_ = true; }

private:
    Form1& f;
    bool pressedInPractice_ = false;
    bool repeating_ = false;  // the press under way is the keyboard's auto-repeat of a held key
};
