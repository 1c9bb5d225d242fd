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

private:
    Form1& f;
};
